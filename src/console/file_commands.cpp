// LOAD, SAVE and INPUT. Messages show a file's name upper-cased, as the
// command line holds it; the host file is looked up with the name as typed.
#include "console/code_file.h"
#include "console/command_groups.h"
#include "platform/host_files.h"
#include "format/number_syntax.h"
#include "tools/text.h"

namespace pram {

namespace {

// Splits both forms of the argument text at the first comma of the text.
std::pair<Arguments, Arguments> Split(const Arguments& arguments) {
  // The cut is measured in text and then applied to typed, so the two forms must agree in length
  // and position, and both parts must be views into arguments.text. With text "300,PROG" and typed
  // "300,prog", before has 3 characters and after starts at offset 4, which gives typed parts
  // "300" and "prog".
  const auto [before, after] = SplitAtComma(arguments.text);
  const std::size_t rest = static_cast<std::size_t>(after.data() - arguments.text.data());
  return {Arguments{before, arguments.typed.substr(0, before.size())},
          Arguments{after, arguments.typed.substr(rest)}};
}

}  // namespace

void LoadProgram(Session& session, const Arguments& arguments) {
  const auto [address_text, name] = Split(arguments);
  const auto address = ParseNumber(address_text.text);
  if (!address) {
    WriteSyntaxError(session, arguments);
    return;
  }
  const bool loaded = LoadCodeFile(session, Unsigned16(*address), WithDefaultExtension(name.text),
                                   HostPathFor(HostName(name.typed)));
  WriteLine(session, loaded ? "Loaded." : "Failure Load.");
}

void SaveProgram(Session& session, const Arguments& arguments) {
  const auto [first_text, rest] = Split(arguments);
  const auto [last_text, name] = Split(rest);
  const auto first = ParseNumber(first_text.text);
  const auto last = first ? ParseNumber(last_text.text) : std::nullopt;
  if (!first || !last) {
    WriteSyntaxError(session, arguments);
    return;
  }
  const int32_t from = Signed(Signed16(*first));
  const int32_t to = Signed(Signed16(*last));
  if (from <= to && (from < 0 || to >= kMemoryWords)) {
    WriteLine(session, "Error. Address out of Memory.");
    return;
  }
  const std::string shown = WithDefaultExtension(name.text);
  const std::string text = CodeFileText(session.machine.code, from, to);
  const std::string host = HostName(name.typed);
  bool saved = false;
  auto existing = FindHostFile(host);
  if (!existing) {
    // Another session may make the file in the meantime: then this one
    // appends to it, as it would had it been there first.
    bool existed = false;
    saved = CreateNewFile(host, text, &existed);
    if (existed) existing = FindHostFile(host);
  }
  if (existing) {
    session.terminal.Write("File ");
    session.terminal.Write(shown);
    WriteLine(session, " exist. Append dates...");
    saved = AppendToFile(*existing, text);
  }
  WriteLine(session, saved ? "Loaded." : "Error. File not Saved.");
}

void ChooseInput(Session& session, const Arguments& arguments) {
  const std::string_view name = TrimBlanks(arguments.typed);
  if (name.empty()) {
    session.data_file.AttachStandardInput();
    return;
  }
  const auto host = FindHostFile(std::string(name));
  const ReadStatus status = host ? session.data_file.AttachFile(*host) : ReadStatus::CannotOpen;
  const std::string_view shown = TrimBlanks(arguments.text);
  // A folder, a FIFO or a device by that name: said so, not "not found".
  if (const std::string kind = host ? std::string() : KindOfNonFile(std::string(name)); !kind.empty()) {
    session.terminal.Write("Error. File ");
    session.terminal.Write(shown);
    WriteLine(session, " is " + kind + ", not a data file.");
    session.data_file.AttachStandardInput();
    return;
  }
  switch (status) {
    case ReadStatus::Ok: return;
    case ReadStatus::CannotOpen:
    case ReadStatus::NotAFile: WriteLine(session, "Data File not Found."); break;
    case ReadStatus::ReadError: WriteReadError(session, shown); break;
    case ReadStatus::TooLarge: WriteRefusedFile(session, shown, status); break;
  }
  session.data_file.AttachStandardInput();
}

}  // namespace pram
