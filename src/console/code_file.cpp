// Reading and writing code files.
#include "console/code_file.h"

#include <charconv>

#include "console/commands.h"
#include "platform/host_files.h"
#include "tools/number_syntax.h"
#include "tools/text.h"

namespace pram {

namespace {

constexpr char kEndOfFileMark = 26;
constexpr std::size_t kTokenLimit = 32;  // characters of a token that count

bool IsSeparator(unsigned char byte) { return byte <= 32 && byte != kEndOfFileMark; }

}  // namespace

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
  Machine& m = session.machine;
  int64_t i = Signed(address);
  std::size_t at = 0;
  const std::size_t end = std::min(bytes.find(kEndOfFileMark), bytes.size());
  for (;;) {
    while (at < end && IsSeparator(static_cast<unsigned char>(bytes[at]))) ++at;
    if (at >= end) break;
    const std::size_t start = at;
    while (at < end && !IsSeparator(static_cast<unsigned char>(bytes[at]))) ++at;
    const std::string_view token = bytes.substr(start, std::min(at - start, kTokenLimit));
    const auto word = ParseToken(token);
    if (!word) {
      WriteReadError(session, name);
      return false;
    }
    // Words past the end of code memory cannot be stored; such a load
    // fails with the overflow message in any case.
    if (i >= 0 && i < kMemoryWords) m.WriteCode(static_cast<Word>(i), *word);
    ++i;
  }
  if (i > kHighestP) {
    WriteLine(session, "Error. Program Code Overflow Memory.");
    return false;
  }
  return true;
}

std::string CodeFileText(const std::vector<Word>& code, int32_t first, int32_t last) {
  std::string text;
  for (int64_t i = first; i <= last; ++i) {
    char digits[16];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, Signed(code[static_cast<std::size_t>(i)]));
    text.append(digits, result.ptr);
    text.push_back(' ');
  }
  return text;
}

}  // namespace pram
