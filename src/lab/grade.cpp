// The comparison of outputs: both split into lines (the line ends kept
// apart, or kept as bytes for an exact comparison), the first line that
// differs, and where in it.
#include "lab/grade.h"

#include <algorithm>
#include <vector>

namespace pram {

namespace {

constexpr std::size_t kShownCharacters = 200;

// The lines of a text. Lines: CR LF as LF, the text need not end in a line
// end, and empty lines at the end are dropped. Exact: split after each LF,
// every byte kept (a CR shows in its line), so equal lines mean equal bytes.
std::vector<std::string_view> Lines(std::string_view text, Comparison comparison) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (comparison == Comparison::Lines && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (comparison == Comparison::Exact && !last) line = text.substr(at, end + 1 - at);
    lines.push_back(line);
    at = end + 1;
  }
  if (comparison == Comparison::Lines) {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
  }
  return lines;
}

// A byte as shown: itself, or \xNN for a control byte.
std::string ShownByte(unsigned char byte) {
  if (byte >= 32 && byte != 127) return std::string(1, static_cast<char>(byte));
  static const char kHex[] = "0123456789abcdef";
  return {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
}

// A line as shown, from its byte first on, at most kShownCharacters
// characters; offset receives where byte column - 1 begins in the text.
std::string ShownLine(std::string_view line, std::size_t first, std::size_t column,
                      std::size_t& offset) {
  std::string text = first > 0 ? "..." : "";
  offset = text.size();
  for (std::size_t i = first; i < line.size(); ++i) {
    if (i + 1 == column) offset = text.size();
    const std::string byte = ShownByte(static_cast<unsigned char>(line[i]));
    if (text.size() + byte.size() > kShownCharacters) {
      text += "...";
      return text;
    }
    text += byte;
  }
  if (column > line.size()) offset = text.size();
  return text;
}

}  // namespace

std::string OutputDifference::Place() const {
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string OutputDifference::Shown() const {
  // A difference far into a long line is shown with the text before it cut.
  const std::size_t first = column > kShownCharacters / 2 ? column - 1 - 20 : 0;
  std::size_t caret = 0;
  auto side = [&](const std::optional<std::string>& line) {
    if (!line) return std::string("(end of output)");
    std::size_t offset = 0;
    std::string text = ShownLine(*line, std::min(first, line->size()), column, offset);
    caret = std::max(caret, offset);
    return text;
  };
  const std::string want = side(expected);
  const std::string have = side(got);
  return Place() + ":\n  expected: " + want + "\n  got:      " + have + "\n" +
         std::string(12 + caret, ' ') + "^\n";
}

std::optional<OutputDifference> CompareOutputs(std::string_view expected, std::string_view actual,
                                               Comparison comparison) {
  const std::vector<std::string_view> want = Lines(expected, comparison);
  const std::vector<std::string_view> got = Lines(actual, comparison);
  for (std::size_t i = 0; i < want.size() || i < got.size(); ++i) {
    if (i < want.size() && i < got.size() && want[i] == got[i]) continue;
    OutputDifference difference;
    difference.line = i + 1;
    if (i < want.size()) difference.expected = std::string(want[i]);
    if (i < got.size()) difference.got = std::string(got[i]);
    if (difference.expected && difference.got) {
      const auto [a, b] = std::mismatch(want[i].begin(), want[i].end(), got[i].begin(), got[i].end());
      difference.column = static_cast<std::size_t>(a - want[i].begin()) + 1;
    }
    // Exact lines keep their LF; the lines shown do not.
    for (auto* line : {&difference.expected, &difference.got}) {
      if (*line && !(*line)->empty() && (*line)->back() == '\n') (*line)->pop_back();
    }
    return difference;
  }
  return std::nullopt;
}

}  // namespace pram
