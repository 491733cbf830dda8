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
    if (comparison != Comparison::Exact && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (comparison == Comparison::Exact && !last) line = text.substr(at, end + 1 - at);
    lines.push_back(line);
    at = end + 1;
  }
  const std::string_view empty = comparison == Comparison::IgnoreSpaceChange ? " \t" : "";
  if (comparison != Comparison::Exact) {
    while (!lines.empty() && lines.back().find_first_not_of(empty) == std::string_view::npos) lines.pop_back();
  }
  return lines;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

bool BlankFrom(std::string_view line, std::size_t at) {
  for (std::size_t i = at; i < line.size(); ++i) {
    if (!Blank(line[i])) return false;
  }
  return true;
}

struct Mismatch {
  std::size_t expected;  // the first differing byte of each line, from 0
  std::size_t got;
};

// Where two lines first differ, compared as diff -b compares them: a run of
// blanks in one meets a run in the other, and blanks that end a line are
// ignored. None when they are equal so.
std::optional<Mismatch> BlankBlindMismatch(std::string_view want, std::string_view got) {
  std::size_t i = 0, j = 0;
  for (;;) {
    if (BlankFrom(want, i) && BlankFrom(got, j)) return std::nullopt;
    if (i < want.size() && j < got.size() && Blank(want[i]) && Blank(got[j])) {
      while (i < want.size() && Blank(want[i])) ++i;
      while (j < got.size() && Blank(got[j])) ++j;
      continue;
    }
    if (i < want.size() && j < got.size() && want[i] == got[j]) {
      ++i;
      ++j;
      continue;
    }
    return Mismatch{i, j};
  }
}

// "a space", "3 spaces", "a tab", "2 blanks" (spaces and tabs mixed).
std::string BlankRun(std::string_view run) {
  const bool spaces = run.find('\t') == std::string_view::npos;
  const bool tabs = run.find(' ') == std::string_view::npos;
  const std::string kind = spaces ? "space" : tabs ? "tab" : "blank";
  if (run.size() == 1) return "a " + kind;
  return std::to_string(run.size()) + " " + kind + "s";
}

// What differs at the lines' first differing bytes when it is blanks, in
// words; "" when neither line has a blank there.
std::string BlankDifference(std::string_view want, std::string_view got, std::size_t i, std::size_t j) {
  if (!(i < want.size() && Blank(want[i])) && !(j < got.size() && Blank(got[j]))) return "";
  // From the start of the blanks the two lines share before the difference.
  while (i > 0 && j > 0 && Blank(want[i - 1]) && Blank(got[j - 1])) {
    --i;
    --j;
  }
  auto run = [](std::string_view line, std::size_t at) {
    std::size_t end = at;
    while (end < line.size() && Blank(line[end])) ++end;
    return line.substr(at, end - at);
  };
  const std::string_view want_run = run(want, i);
  const std::string_view got_run = run(got, j);
  if (want_run.empty() && got_run.empty()) return "";
  const bool want_ends = i + want_run.size() == want.size();
  const bool got_ends = j + got_run.size() == got.size();
  if (want_run.empty()) {
    return BlankRun(got_run) + (got_ends && i == want.size() ? " at the end of the line" : " where none is expected");
  }
  if (got_run.empty()) {
    return BlankRun(want_run) + (want_ends && j == got.size() ? " missing at the end of the line" : " missing");
  }
  return BlankRun(got_run) + " where " + BlankRun(want_run) + " is expected" +
         (want_ends && got_ends ? " at the end of the line" : "");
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

std::string OutputDifference::Summary() const { return blanks.empty() ? Place() : Place() + ": " + blanks; }

std::string OutputDifference::Shown() const {
  // A difference far into a long line is shown with the text before it cut.
  const std::size_t first = column > kShownCharacters / 2 ? column - 1 - 20 : 0;
  std::size_t caret = 0;
  auto side = [&](const std::optional<std::string>& line, std::size_t at) {
    if (!line) return std::string("(end of output)");
    std::size_t offset = 0;
    std::string text = ShownLine(*line, std::min(first, line->size()), at, offset);
    caret = std::max(caret, offset);
    return text;
  };
  // Where blanks were skipped the lines differ at other columns: the caret
  // stands under the run's line.
  const std::string want = side(expected, expected_column == column ? column : 1);
  if (expected_column != column) caret = 0;
  const std::string have = side(got, column);
  return Place() + ":\n  expected: " + want + "\n  got:      " + have + "\n" +
         std::string(12 + caret, ' ') + "^" + (blanks.empty() ? "" : " " + blanks) + "\n";
}

std::optional<OutputDifference> CompareOutputs(std::string_view expected, std::string_view actual,
                                               Comparison comparison) {
  const std::vector<std::string_view> want = Lines(expected, comparison);
  const std::vector<std::string_view> got = Lines(actual, comparison);
  for (std::size_t i = 0; i < want.size() || i < got.size(); ++i) {
    std::optional<Mismatch> mismatch;
    if (i < want.size() && i < got.size()) {
      if (comparison == Comparison::IgnoreSpaceChange) {
        mismatch = BlankBlindMismatch(want[i], got[i]);
      } else if (want[i] != got[i]) {
        const auto [a, b] = std::mismatch(want[i].begin(), want[i].end(), got[i].begin(), got[i].end());
        mismatch = Mismatch{static_cast<std::size_t>(a - want[i].begin()), static_cast<std::size_t>(b - got[i].begin())};
      }
      if (!mismatch) continue;
    }
    OutputDifference difference;
    difference.line = i + 1;
    if (i < want.size()) difference.expected = std::string(want[i]);
    if (i < got.size()) difference.got = std::string(got[i]);
    if (mismatch) {
      // The column is the run's: where the reader looks at what it wrote.
      difference.column = mismatch->got + 1;
      difference.expected_column = mismatch->expected + 1;
      // An exact line keeps its LF, which is no blank.
      difference.blanks = BlankDifference(want[i], got[i], mismatch->expected, mismatch->got);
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
