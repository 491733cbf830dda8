// Reading and writing code files.
#include "console/code_file.h"

#include "console/commands.h"
#include "format/code_text.h"
#include "platform/host_files.h"
#include "tools/text.h"

namespace pram {

std::string WithDefaultExtension(std::string_view name) {
  std::string result(name);
  if (result.find('.') == std::string::npos) result += ".eje";
  return result;
}

std::string HostName(std::string_view typed) { return WithDefaultExtension(TrimBlanks(typed)); }

namespace {

void WriteReadError(Session& session, std::string_view name) {
  session.terminal.Write("Error reading file ");
  session.terminal.Write(name);
  WriteLine(session, ". ");
}

}  // namespace

bool LoadCodeFile(Session& session, Word address, std::string_view name,
                  const std::optional<std::string>& host_path) {
  std::string bytes;
  const ReadStatus status = host_path ? ReadWholeFile(*host_path, bytes) : ReadStatus::CannotOpen;
  if (status == ReadStatus::CannotOpen) {
    WriteLine(session, "Error. File not Found. ");
    return false;
  }
  if (status == ReadStatus::ReadError) {
    WriteReadError(session, name);
    return false;
  }
  return LoadCodeText(session, address, name, bytes);
}

bool LoadCodeText(Session& session, Word address, std::string_view name, std::string_view bytes) {
  const CodeWords read = ReadCodeWords(bytes);
  Machine& m = session.machine;
  int64_t i = Signed(address);
  for (const Word word : read.words) {
    // Words past the end of code memory cannot be stored; such a load
    // fails with the overflow message in any case.
    if (i >= 0 && i < kMemoryWords) m.WriteCode(static_cast<Word>(i), word);
    ++i;
  }
  if (!read.complete) {
    WriteReadError(session, name);
    return false;
  }
  if (i > kHighestP) {
    WriteLine(session, "Error. Program Code Overflow Memory.");
    return false;
  }
  return true;
}

}  // namespace pram
