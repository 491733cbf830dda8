// pramc --lsp: the Language Server Protocol over the compiler. Documents are
// kept whole (full text sync, range edits applied too); after every change
// the document is compiled again and its errors published. Hover,
// definition, references, document symbols, completion and signature help
// read the compiler's index of names.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

#include "format/json.h"
#include "lsp/analysis.h"
#include "lsp/text_positions.h"

namespace pram::lsp {

class LanguageServer {
 public:
  // send: writes one message to the client.
  explicit LanguageServer(std::function<void(const Json&)> send) : send_(std::move(send)) {}

  // Handles one message from the client (a request, a notification or a
  // reply); what it answers goes through send.
  void Handle(const Json& message);
  // A message that could not be read (no JSON, or its header broken):
  // answered with a parse error that says why.
  void Unreadable(const std::string& why);

  // After exit: the process's status (0 when shutdown came first).
  bool Exited() const { return exited_; }
  int ExitStatus() const { return shutdown_ ? 0 : 1; }

 private:
  struct Document {
    std::string uri;
    std::string text;
    int version = 0;
    std::unique_ptr<Analysis> analysis;
    std::unique_ptr<TextLines> lines;  // of text, made again with the analysis
  };

  Json Initialize(const Json& params);
  void Opened(const Json& params);
  void Changed(const Json& params);
  void Closed(const Json& params);
  void Publish(Document& document);

  // Requests on a document; null when the place names nothing.
  Json Hover(const Document& d, pal::Position at);
  Json Definition(const Document& d, pal::Position at);
  Json References(const Document& d, pal::Position at, bool with_declaration);
  Json Symbols(const Document& d);
  Json Completion(const Document& d, pal::Position at);
  Json SignatureHelp(const Document& d, pal::Position at);

  Document* Find(const Json& params);
  pal::Position PlaceIn(const Document& d, const Json& params) const;
  Json Range(const Document& d, pal::Position at, int length) const;
  Json Location(const Document& d, pal::Position at, int length) const;

  void Reply(const Json& id, Json result);
  void Fail(const Json& id, int code, const std::string& message);

  std::function<void(const Json&)> send_;
  std::map<std::string, Document> documents_;
  Units units_ = Units::Utf16;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool exited_ = false;
};

// Serves one client on in and out until exit or the end of input; returns
// the exit status.
int ServeLanguage(std::istream& in, std::ostream& out);

}  // namespace pram::lsp
