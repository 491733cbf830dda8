// Fuzz target: the language server (pramc --lsp). Byte 0 chooses the mode:
//   even: the rest is the client's byte stream: messages in the base
//         protocol, each handed to the server after an initialize; any
//         JSON at all, in any order, must be answered without a crash;
//   odd:  the rest is a PAL document (positions in UTF-8 when bit 1 is set,
//         else UTF-16): opened, asked every question at
//         positions spread over it (hover, definition, references,
//         completion, signature help, symbols), edited by a range the
//         bytes choose, and asked again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/base_protocol.h"
#include "format/json.h"
#include "lsp/language_server.h"

namespace {

using pram::Json;

Json Request(int id, const char* method, Json params) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

Json Notification(const char* method, Json params) {
  return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

void Stream(pram::lsp::LanguageServer& server, std::string_view bytes) {
  pram::FrameReader reader;
  reader.Feed(bytes);
  reader.End();
  for (int messages = 0; messages < 1000; ++messages) {
    const auto frame = reader.Next();
    if (!frame || frame->status == pram::Frame::Status::End) return;
    if (frame->status == pram::Frame::Status::Broken) {
      server.Unreadable(frame->error);
    } else if (const auto message = pram::ParseJson(frame->body)) {
      server.Handle(*message);
    } else {
      server.Unreadable("the message is no JSON");
    }
    if (server.Exited()) return;
  }
}

void Document(pram::lsp::LanguageServer& server, std::string_view text) {
  const std::string uri = "file:///fuzz.pal";
  server.Handle(Notification("textDocument/didOpen",
                             {{"textDocument", {{"uri", uri}, {"languageId", "pal"}, {"version", 1}, {"text", text}}}}));
  int lines = 1;
  for (const char c : text) lines += c == '\n';
  auto ask_everything = [&]() {
    int id = 10;
    server.Handle(Request(id++, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}));
    for (int line = 0; line <= lines && line < 40; ++line) {
      for (int character : {0, 3, 11, 1000}) {
        const Json place = {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
        for (const char* method : {"textDocument/hover", "textDocument/definition", "textDocument/completion",
                                   "textDocument/signatureHelp"}) {
          server.Handle(Request(id++, method, place));
        }
        Json references = place;
        references["context"] = {{"includeDeclaration", (character & 1) != 0}};
        server.Handle(Request(id++, "textDocument/references", references));
      }
    }
  };
  ask_everything();
  // A range edit the text chooses: from a third of it to half, replaced by its start.
  const int from = static_cast<int>(text.size() / 3), to = static_cast<int>(text.size() / 2);
  const Json change = {{"range", {{"start", {{"line", from % (lines + 1)}, {"character", from % 17}}},
                                  {"end", {{"line", to % (lines + 2)}, {"character", to % 23}}}}},
                       {"text", std::string(text.substr(0, std::min<std::size_t>(text.size(), 16)))}};
  server.Handle(Notification("textDocument/didChange",
                             {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", {change}}}));
  ask_everything();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0 || size > 16384) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t sent = 0;
  pram::lsp::LanguageServer server([&](const Json& message) { sent += pram::DumpJson(message).size(); });
  const Json encodings = (data[0] & 2) != 0 ? Json{"utf-8"} : Json{"utf-16"};
  server.Handle(Request(1, "initialize", {{"capabilities", {{"general", {{"positionEncodings", encodings}}}}}}));
  if (data[0] % 2 == 0) {
    Stream(server, bytes);
  } else {
    Document(server, bytes);
  }
  return 0;
}
