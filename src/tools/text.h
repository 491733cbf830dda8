// Small text helpers shared by the console and the tools.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace pram {

// Letters a to z become A to Z; every other byte stays.
inline std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// The text without the blanks (spaces and tabs) at both ends.
inline std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Tokens in messages are cut: a run of more than `most` characters other
// than blanks keeps its first `most`, then "...". So a 2 MB token in a file
// gives a line of a message, not 2 MB of it.
constexpr std::size_t kMostTokenShown = 80;
inline std::string CutLongTokens(std::string_view text, std::size_t most = kMostTokenShown) {
  std::string cut;
  cut.reserve(std::min(text.size(), std::size_t{4096}));
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    run = blank ? 0 : run + 1;
    if (run <= most) {
      cut.push_back(c);
    } else if (run == most + 1) {
      cut.append("...");
    }
  }
  return cut;
}

// Reads a line as the console reads every command and value line: at most
// 254 characters kept, upper-cased; an empty line at end of input.
inline std::string ReadUpperLine(Terminal& terminal) {
  return UpperCase(terminal.ReadLine(LineKind::Value).value_or(std::string()));
}

}  // namespace pram
