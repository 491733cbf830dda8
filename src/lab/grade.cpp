// Line-by-line comparison with CR LF read as LF.
#include "lab/grade.h"

#include <vector>

namespace pram {

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// A line as the difference shows it: quoted, control bytes as \xNN, long
// lines cut.
std::string Shown(std::string_view line) {
  constexpr std::size_t kShown = 60;
  std::string text = "\"";
  for (std::size_t i = 0; i < line.size() && i < kShown; ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (byte < 32 || byte == 127 || byte == '"' || byte == '\\') {
      static const char kHex[] = "0123456789abcdef";
      text += byte == '"' ? "\\\"" : byte == '\\' ? "\\\\" : std::string{'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
    } else {
      text.push_back(static_cast<char>(byte));
    }
  }
  text += line.size() > kShown ? "\"..." : "\"";
  return text;
}

}  // namespace

std::optional<std::string> FirstDifference(std::string_view expected, std::string_view actual) {
  const std::vector<std::string_view> want = Lines(expected);
  const std::vector<std::string_view> got = Lines(actual);
  for (std::size_t i = 0; i < want.size() || i < got.size(); ++i) {
    if (i < want.size() && i < got.size() && want[i] == got[i]) continue;
    return "line " + std::to_string(i + 1) + ": expected " +
           (i < want.size() ? Shown(want[i]) : std::string("end of output")) + ", got " +
           (i < got.size() ? Shown(got[i]) : std::string("end of output"));
  }
  return std::nullopt;
}

}  // namespace pram
