// Text inside an XML document (the SVG pictures): the five special
// characters as entities, and the control bytes XML does not allow as
// blanks.
#pragma once

#include <string>
#include <string_view>

namespace pram {

inline std::string XmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        out.push_back(static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' ? ' ' : c);
    }
  }
  return out;
}

}  // namespace pram
