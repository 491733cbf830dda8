/*
 * Reads framed JSON messages from a client, keeps the text of its open documents and answers
 * questions about the names in them. ServeLanguage feeds the input to a FrameReader and passes
 * each parsed message to Handle, which checks its shape and the server's state before dispatching.
 * Opened and Changed set a document's text and end in Publish, which rebuilds the analysis and the
 * line table and sends the diagnostics. The query methods read those two, so no query may run
 * between a change of text and Publish. Initialize sets units_, the unit in which protocol
 * positions are counted from then on.
 */
#include "lsp/language_server.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "compiler/lexer.h"
#include "format/base_protocol.h"
#include "platform/version.h"

namespace pram::lsp {

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

// The protocol's numbers for kinds of completion and symbol.
namespace completion_kind {
constexpr int kFunction = 3, kVariable = 6, kKeyword = 14, kConstant = 21, kStruct = 22;
}
namespace symbol_kind {
constexpr int kFunction = 12, kVariable = 13, kConstant = 14, kStruct = 23;
}

using Kind = pal::IndexedSymbol::Kind;

// Gives null both when object is no JSON object and when the key is absent, so lookups can be
// chained on input of any shape. The pointer leads into object and must not outlive it.
const Json* Member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// An absent member and one of another type both come back empty; callers cannot tell them from a
// string that is really empty.
std::string StringMember(const Json& object, const char* key) {
  const Json* value = Member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// Clamps to 0..INT32_MAX: -5 becomes 0 and 3000000000 becomes 2147483647. An absent member, or one
// that is no integer, gives otherwise. The number is read in 64 bits because the range has to be
// checked before the cast to int.
int IntMember(const Json& object, const char* key, int otherwise = 0) {
  const Json* value = Member(object, key);
  if (value == nullptr || !value->is_number_integer()) return otherwise;
  const int64_t number = value->get<int64_t>();
  return number < 0 ? 0 : number > INT32_MAX ? INT32_MAX : static_cast<int>(number);
}

TextPosition ProtocolPosition(const Json& position) {
  return {IntMember(position, "line"), IntMember(position, "character")};
}

int CompletionKind(Kind kind) {
  switch (kind) {
    case Kind::Constant: return completion_kind::kConstant;
    case Kind::Type: return completion_kind::kStruct;
    case Kind::Procedure:
    case Kind::Function: return completion_kind::kFunction;
    default: return completion_kind::kVariable;
  }
}

// The protocol's severities: an error, a warning, a note as information.
int Severity(pal::Diagnostic::Severity severity) {
  switch (severity) {
    case pal::Diagnostic::Severity::Error: return 1;
    case pal::Diagnostic::Severity::Warning: return 2;
    case pal::Diagnostic::Severity::Note: return 3;
  }
  // Reached only by a value outside the three cases, which then counts as an error.
  return 1;
}

int SymbolKind(Kind kind) {
  switch (kind) {
    case Kind::Constant: return symbol_kind::kConstant;
    case Kind::Type: return symbol_kind::kStruct;
    case Kind::Procedure:
    case Kind::Function: return symbol_kind::kFunction;
    default: return symbol_kind::kVariable;
  }
}

}  // namespace

void LanguageServer::Reply(const Json& id, Json result) {
  send_(Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void LanguageServer::Fail(const Json& id, int code, const std::string& message) {
  send_(Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void LanguageServer::Unreadable(const std::string& why) { Fail(nullptr, kParseError, why); }

// The order of the checks matters: shape, exit, initialization, shutdown, notification or request,
// method name, document. A branch that answers returns at once, so a request gets at most one
// reply.
void LanguageServer::Handle(const Json& message) {
  if (!message.is_object()) {
    Fail(nullptr, kInvalidRequest, "a message must be a JSON object");
    return;
  }
  const Json* id = Member(message, "id");
  if (id != nullptr && !id->is_string() && !id->is_number_integer() && !id->is_null()) {
    Fail(nullptr, kInvalidRequest, "a message's id is a number or a string");
    return;
  }
  const Json* method_value = Member(message, "method");
  if (method_value == nullptr || !method_value->is_string()) {
    if (id == nullptr) Fail(nullptr, kInvalidRequest, "a message without a method");
    return;  // a reply to a request of ours: none are made
  }
  const std::string method = method_value->get<std::string>();
  static const Json kNoParams = Json::object();
  const Json* params_value = Member(message, "params");
  const Json& params = params_value != nullptr ? *params_value : kNoParams;
  // Only the presence of the member counts: a message with an explicit null id is still a request
  // and is answered with a null id.
  const bool request = id != nullptr;

  // Taken before the state checks, so that exit works before initialize as well as after shutdown.
  if (method == "exit") {
    exited_ = true;
    return;
  }
  // A notification has no id to answer to, so one that comes too early is dropped without an
  // error.
  if (!initialized_ && method != "initialize") {
    if (request) Fail(*id, kServerNotInitialized, "the server is not initialized yet");
    return;
  }
  if (method == "initialize") {
    if (request) Reply(*id, Initialize(params));
    return;
  }
  if (method == "shutdown") {
    shutdown_ = true;
    if (request) Reply(*id, nullptr);
    return;
  }
  if (shutdown_) {
    // After shutdown only exit is taken.
    if (request) Fail(*id, kInvalidRequest, "the server is shut down: only exit is taken");
    return;
  }
  if (!request) {
    if (method == "textDocument/didOpen") Opened(params);
    else if (method == "textDocument/didChange") Changed(params);
    else if (method == "textDocument/didClose") Closed(params);
    return;  // initialized, $/cancelRequest, $/setTrace and the rest need nothing
  }
  using Query = Json (LanguageServer::*)(const Document&, pal::Position);
  // Holds the queries that need just a document and a place. References takes a flag as well and
  // Symbols takes no place, so those two do not fit the Query type and are dispatched by name.
  static const std::map<std::string, Query> kQueries = {
      {"textDocument/hover", &LanguageServer::Hover},
      {"textDocument/definition", &LanguageServer::Definition},
      {"textDocument/completion", &LanguageServer::Completion},
      {"textDocument/signatureHelp", &LanguageServer::SignatureHelp},
  };
  const auto query = kQueries.find(method);
  const bool on_document = query != kQueries.end() || method == "textDocument/references" ||
                           method == "textDocument/documentSymbol";
  // Tested before the document is looked up, so that an unknown method is reported as such even
  // when its params name no open document.
  if (!on_document) {
    Fail(*id, kMethodNotFound, "no such method: " + method);
    return;
  }
  const Document* document = Find(params);
  if (document == nullptr) {
    Fail(*id, kInvalidParams, "the document is not open");
    return;
  }
  if (method == "textDocument/documentSymbol") {
    Reply(*id, Symbols(*document));
    return;
  }
  const pal::Position at = PlaceIn(*document, params);
  if (method == "textDocument/references") {
    const Json* context = Member(params, "context");
    const Json* with = context != nullptr ? Member(*context, "includeDeclaration") : nullptr;
    // The declaration is included when the client leaves the flag out; a flag that is present but
    // no boolean counts as false.
    Reply(*id, References(*document, at, with == nullptr || (with->is_boolean() && with->get<bool>())));
    return;
  }
  // query cannot be end() here: the two methods outside the table have returned above.
  Reply(*id, (this->*(query->second))(*document, at));
}

Json LanguageServer::Initialize(const Json& params) {
  initialized_ = true;
  // UTF-8 positions when the client offers them: the compiler counts bytes.
  units_ = Units::Utf16;
  if (const Json* general = Member(params, "capabilities"); general != nullptr) {
    if (const Json* g = Member(*general, "general"); g != nullptr) {
      if (const Json* encodings = Member(*g, "positionEncodings"); encodings != nullptr && encodings->is_array()) {
        // The place in the list does not matter: utf-8 is chosen wherever it stands, and without
        // it UTF-16 remains.
        for (const Json& encoding : *encodings) {
          if (encoding == "utf-8") units_ = Units::Utf8;
        }
      }
    }
  }
  // The chosen encoding is sent back because both sides must count characters alike. A change
  // value of 1 asks the client for whole texts, although Changed takes ranges too.
  return {
      {"capabilities",
       {{"positionEncoding", units_ == Units::Utf8 ? "utf-8" : "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 1}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"triggerCharacters", Json::array()}}},
        {"signatureHelpProvider", {{"triggerCharacters", {"(", ","}}}}}},
      {"serverInfo", {{"name", "pramc"}, {"version", std::string(ReleaseVersion())}}},
  };
}

// Null when params name no document or one that is not open. The pointer leads into the map and
// stays good until Closed erases that entry.
LanguageServer::Document* LanguageServer::Find(const Json& params) {
  const Json* text_document = Member(params, "textDocument");
  if (text_document == nullptr) return nullptr;
  const auto found = documents_.find(StringMember(*text_document, "uri"));
  return found == documents_.end() ? nullptr : &found->second;
}

// Without a position the place is the protocol's 0:0, which is the compiler's 1:1.
pal::Position LanguageServer::PlaceIn(const Document& d, const Json& params) const {
  const Json* position = Member(params, "position");
  const TextPosition at = position != nullptr ? ProtocolPosition(*position) : TextPosition{};
  return d.lines->FromProtocol(at, units_);
}

// length is in bytes and stays on one line. Both ends are converted on their own, since bytes and
// protocol characters may differ: after ASCII text, a two-byte é at column 3 runs from character 2
// to 3 in UTF-16, but from 2 to 4 in UTF-8.
Json LanguageServer::Range(const Document& d, pal::Position at, int length) const {
  const TextLines& lines = *d.lines;
  const TextPosition from = lines.ToProtocol(at, units_);
  const TextPosition to = lines.ToProtocol({at.line, at.column + length}, units_);
  return {{"start", {{"line", from.line}, {"character", from.character}}},
          {"end", {{"line", to.line}, {"character", to.character}}}};
}

Json LanguageServer::Location(const Document& d, pal::Position at, int length) const {
  return {{"uri", d.uri}, {"range", Range(d, at, length)}};
}

void LanguageServer::Opened(const Json& params) {
  const Json* item = Member(params, "textDocument");
  if (item == nullptr) return;
  const std::string uri = StringMember(*item, "uri");
  if (uri.empty()) return;
  // Opening a uri that is already open reuses its entry and overwrites text and version.
  Document& document = documents_[uri];
  document.uri = uri;
  document.text = StringMember(*item, "text");
  document.version = IntMember(*item, "version");
  Publish(document);
}

void LanguageServer::Changed(const Json& params) {
  Document* document = Find(params);
  const Json* changes = Member(params, "contentChanges");
  if (document == nullptr || changes == nullptr || !changes->is_array()) return;
  // Each change applies to the text the one before it left, so they must be taken in the order
  // given. The compiler runs once, after the last.
  for (const Json& change : *changes) {
    const std::string text = StringMember(change, "text");
    const Json* range = Member(change, "range");
    if (range == nullptr) {
      document->text = text;
      continue;
    }
    const Json* start = Member(*range, "start");
    const Json* end = Member(*range, "end");
    if (start == nullptr || end == nullptr) continue;
    // Replaced makes its own line table from the current text. document->lines cannot serve here:
    // it describes the text as it was at the last Publish.
    document->text = Replaced(document->text, ProtocolPosition(*start), ProtocolPosition(*end), text, units_);
  }
  if (const Json* item = Member(params, "textDocument")) document->version = IntMember(*item, "version");
  Publish(*document);
}

void LanguageServer::Closed(const Json& params) {
  const Json* item = Member(params, "textDocument");
  if (item == nullptr) return;
  const std::string uri = StringMember(*item, "uri");
  if (documents_.erase(uri) == 0) return;
  // An empty list makes the client drop the errors it still shows for the document. It is sent
  // only if the uri was open.
  send_(Json{{"jsonrpc", "2.0"},
             {"method", "textDocument/publishDiagnostics"},
             {"params", {{"uri", uri}, {"diagnostics", Json::array()}}}});
}

void LanguageServer::Publish(Document& document) {
  document.analysis = std::make_unique<Analysis>(document.text);
  // The table keeps a view of document.text, so it must be made again whenever the text changes,
  // and before Range reads it below.
  document.lines = std::make_unique<TextLines>(document.text);
  Json diagnostics = Json::array();
  auto add = [&](const pal::Diagnostic& d) {
    // A missing symbol is shown where it belongs: after the token before it.
    const bool missing = d.after.line > 0;
    const pal::Position at = missing ? d.after : d.at;
    // A missing symbol gets an empty range, a mere point between tokens; other diagnostics cover
    // the token at their place.
    diagnostics.push_back({{"range", Range(document, at, missing ? 0 : document.analysis->TokenLength(at))},
                           {"severity", Severity(d.severity)},
                           {"source", "pramc"},
                           {"message", d.message}});
  };
  for (const pal::Diagnostic& error : document.analysis->Errors()) add(error);
  for (const pal::Diagnostic& remark : document.analysis->Remarks()) add(remark);
  send_(Json{{"jsonrpc", "2.0"},
             {"method", "textDocument/publishDiagnostics"},
             {"params", {{"uri", document.uri}, {"version", document.version}, {"diagnostics", std::move(diagnostics)}}}});
}

Json LanguageServer::Hover(const Document& d, pal::Position at) {
  const auto symbol = d.analysis->SymbolAt(at);
  if (!symbol) return nullptr;
  Json hover = {{"contents", {{"kind", "markdown"}, {"value", HoverText(*d.analysis, *symbol)}}}};
  for (const Span& span : d.analysis->Occurrences(*symbol)) {
    // The column just past the name counts as on it, as when the cursor stands at its end: a name
    // of 3 bytes at column 5 matches columns 5 to 8.
    if (span.at.line == at.line && at.column >= span.at.column && at.column <= span.at.column + span.length) {
      hover["range"] = Range(d, span.at, span.length);
    }
  }
  return hover;
}

Json LanguageServer::Definition(const Document& d, pal::Position at) {
  const auto symbol = d.analysis->SymbolAt(at);
  if (!symbol) return nullptr;
  const pal::IndexedSymbol& s = d.analysis->Symbol(*symbol);
  if (s.builtin) return nullptr;  // declared nowhere
  return Location(d, s.at, static_cast<int>(s.name.size()));
}

Json LanguageServer::References(const Document& d, pal::Position at, bool with_declaration) {
  const auto symbol = d.analysis->SymbolAt(at);
  if (!symbol) return nullptr;
  Json locations = Json::array();
  const std::vector<Span> spans = d.analysis->Occurrences(*symbol);
  // Leaving out the declaration means starting at index 1, which relies on Occurrences listing the
  // declaration first.
  for (std::size_t k = with_declaration ? 0 : 1; k < spans.size(); ++k) {
    locations.push_back(Location(d, spans[k].at, spans[k].length));
  }
  return locations;
}

Json LanguageServer::Symbols(const Document& d) {
  const Analysis& a = *d.analysis;
  const pal::SymbolIndex& index = a.Index();
  const TextLines& lines = *d.lines;
  // Each scope's names go to the procedure it is the body of (blocks and
  // regions to the one around them), the program's to the top.
  std::vector<int> owner_of_scope(index.scopes.size(), -1);
  // A single pass is enough only if a parent scope stands before its children, since its owner is
  // read from the entry already filled. If scope 1 is the body of symbol 4, a block with parent 1
  // gets owner 4 too.
  for (std::size_t k = 0; k < index.scopes.size(); ++k) {
    const pal::IndexedScope& scope = index.scopes[k];
    owner_of_scope[k] = scope.owner >= 0 ? scope.owner
                        : scope.parent >= 0 ? owner_of_scope[static_cast<std::size_t>(scope.parent)]
                                            : -1;
  }
  std::vector<Json> entries(index.symbols.size());
  for (std::size_t k = 0; k < index.symbols.size(); ++k) {
    const pal::IndexedSymbol& s = index.symbols[k];
    const Json selection = Range(d, s.at, static_cast<int>(s.name.size()));
    Json range = selection;
    // A symbol that owns no scope keeps its name as its whole range.
    for (const pal::IndexedScope& scope : index.scopes) {
      if (scope.owner != static_cast<int>(k)) continue;
      // From the heading to the end of the body's last line.
      const int last = std::min<int>(scope.to_line, static_cast<int>(lines.Count()));
      const TextPosition from = lines.ToProtocol(scope.from, units_);
      // ToProtocol clips the huge column to the line's length, which gives the end of the line.
      const TextPosition to = lines.ToProtocol({last, INT32_MAX}, units_);
      range = {{"start", {{"line", from.line}, {"character", from.character}}},
               {"end", {{"line", to.line}, {"character", to.character}}}};
    }
    std::string detail = s.kind == Kind::Procedure || s.kind == Kind::Function ? DeclarationText(s) : s.type;
    // For a constant the value replaces the type chosen above.
    if (s.kind == Kind::Constant) detail = "= " + s.value;
    entries[k] = {{"name", s.name},
                  {"detail", detail},
                  {"kind", SymbolKind(s.kind)},
                  {"range", range},
                  {"selectionRange", selection},
                  {"children", Json::array()}};
  }
  // Children before their parents are placed: the symbols of later scopes
  // are deeper, so walk from the last.
  std::vector<bool> placed(index.symbols.size(), false);
  Json top = Json::array();
  // An entry is moved into its owner, so its own children must be in it by then; this holds when
  // they have higher indices. Walking down and inserting at the front keeps the order: with a at 1
  // and b at 2 in procedure 0, b goes in first, then a before it.
  for (std::size_t k = index.symbols.size(); k-- > 0;) {
    const int owner = owner_of_scope[static_cast<std::size_t>(index.symbols[k].scope)];
    if (owner >= 0 && owner != static_cast<int>(k)) {
      entries[static_cast<std::size_t>(owner)]["children"].insert(
          entries[static_cast<std::size_t>(owner)]["children"].begin(), std::move(entries[k]));
      placed[k] = true;
    }
  }
  // Goes upwards to keep the index order at the top level. Entries marked placed have been moved
  // from and must not be read again.
  for (std::size_t k = 0; k < index.symbols.size(); ++k) {
    if (!placed[k] && !index.symbols[k].builtin) top.push_back(std::move(entries[k]));
  }
  return top;
}

Json LanguageServer::Completion(const Document& d, pal::Position at) {
  Json items = Json::array();
  for (const int id : d.analysis->Visible(at)) {
    const pal::IndexedSymbol& s = d.analysis->Symbol(id);
    items.push_back({{"label", s.name}, {"kind", CompletionKind(s.kind)}, {"detail", DeclarationText(s)}});
    // The tilde sorts after every ASCII letter; items without sortText are ordered by their label.
    if (s.builtin) items.back()["sortText"] = "~" + s.name;  // after the program's own names
  }
  for (const std::string_view word : pal::ReservedWords()) {
    items.push_back({{"label", std::string(word)}, {"kind", completion_kind::kKeyword}});
  }
  // Marking the list as complete lets the client narrow it by itself while the user types on.
  return {{"isIncomplete", false}, {"items", std::move(items)}};
}

Json LanguageServer::SignatureHelp(const Document& d, pal::Position at) {
  const auto call = d.analysis->CallAround(at);
  if (!call) return nullptr;
  const pal::IndexedSymbol& s = d.analysis->Symbol(call->symbol);
  Json parameters = Json::array();
  for (const std::string& parameter : s.parameters) parameters.push_back({{"label", parameter}});
  return {{"signatures", {{{"label", DeclarationText(s)}, {"parameters", std::move(parameters)}}}},
          {"activeSignature", 0},
          {"activeParameter", call->argument}};
}

int ServeLanguage(std::istream& in, std::ostream& out) {
  // Each message is flushed at once, because the client may be waiting for it before it sends
  // more.
  LanguageServer server([&out](const Json& message) {
    out << FrameOf(DumpJson(message));
    out.flush();
  });
  FrameReader reader;
  // Reading through the buffer allows taking just the bytes at hand; a read of a fixed size would
  // block until that many had come.
  std::streambuf& source = *in.rdbuf();
  std::string chunk;
  for (;;) {
    const auto frame = reader.Next();
    if (!frame) {
      // Waits for a byte, then takes what has arrived with it.
      const int first = source.sbumpc();
      if (first == std::char_traits<char>::eof()) {
        // The next turn of the loop asks the reader again, which must now give a frame, in the end
        // one with status End.
        reader.End();
        continue;
      }
      chunk.assign(1, static_cast<char>(first));
      const std::streamsize ready = std::min<std::streamsize>(source.in_avail(), 65536);
      if (ready > 0) {
        chunk.resize(1 + static_cast<std::size_t>(ready));
        // sgetn may deliver less than was announced, so the chunk shrinks to what came: with 10
        // ready and 7 read it holds 8 bytes, the first one included.
        chunk.resize(1 + static_cast<std::size_t>(source.sgetn(chunk.data() + 1, ready)));
      }
      reader.Feed(chunk);
      continue;
    }
    if (frame->status == Frame::Status::End) return 1;  // the client went without exit
    // A broken frame or bad JSON is answered and the loop goes on; neither ends the session.
    if (frame->status == Frame::Status::Broken) {
      server.Unreadable(frame->error);
    } else if (const auto message = ParseJson(frame->body)) {
      server.Handle(*message);
    } else {
      server.Unreadable("the message is no JSON");
    }
    // Tested after each message, so frames that follow exit in the same chunk are not handled.
    if (server.Exited()) return server.ExitStatus();
  }
}

}  // namespace pram::lsp
