// Text to roff for the manual pages: escaping, a few inline marks, and the
// small part of Markdown our documents use (headings, paragraphs, lists,
// indented code, tables).
#pragma once

#include <string>
#include <string_view>

namespace pram::manual {

// Plain text as roff input text: backslashes and minus signs escaped, a
// leading point or quote made harmless, every byte above 127 (UTF-8) written
// as a \[uXXXX] glyph, so the page itself is ASCII.
std::string Escaped(std::string_view text);

// Escaped, with Markdown's `code` and **strong** in bold, *emphasis* in
// italics and [text](link) as its text.
std::string Inline(std::string_view text);

// Lines kept as they are (a session, a listing): a no-fill block, indented.
std::string Verbatim(std::string_view text);

// A Markdown document as the body of a page: "## Heading" becomes a section
// (its text in capitals), "### Heading" a subsection; the first "# Title" is
// left out (the page's NAME line says it). A page with a table needs the
// tbl preprocessor: NeedsTables tells.
std::string FromMarkdown(std::string_view markdown);
bool NeedsTables(std::string_view markdown);

// A page as mandoc and man expect it: no paragraph macro right after a
// heading (the heading begins one), and no text line longer than 80 bytes
// outside no-fill blocks and tables (broken at blanks, which fill mode
// joins again).
std::string Tidied(const std::string& page);

// Code page 437 text (what the console writes) as UTF-8, without the CRs.
std::string ConsoleTextAsUtf8(std::string_view bytes);

}  // namespace pram::manual
