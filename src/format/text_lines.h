// Source texts split into lines, whichever line end they use.
#pragma once

#include <string_view>
#include <vector>

namespace pram {

// The lines of text without their ends: a line ends at LF, CR LF or a CR
// alone; text after the last end is a line too.
inline std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

}  // namespace pram
