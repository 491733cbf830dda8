// Roff for the manual pages, from plain text and from Markdown.
#include "manual/roff.h"

#include <algorithm>
#include <sstream>
#include <cctype>
#include <cstdio>
#include <vector>

#include "format/text_lines.h"
#include "platform/terminal.h"

namespace pram::manual {

namespace {

// The code point of the UTF-8 sequence at text[at], and its length.
char32_t DecodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char first = byte(0);
  // The first byte tells the length: 0xE2 gives 3. A byte from 0x80 to 0xBF cannot start a
  // character and gets 1.
  length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  // A length of 1 counts as an error, ASCII included, so callers pass only positions whose byte is
  // 0x80 or above. A sequence cut off by the end of the text is caught here, before its bytes are
  // read.
  if (at + length > text.size() || length == 1) {
    length = 1;
    return 0xFFFD;
  }
  // The mask keeps the first byte's payload, four bits for length 3. E2 80 93 gives 2, then 0x80,
  // then 0x2013.
  char32_t code = first & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) {
      // A length of 1 makes the caller go on at the next byte, so a broken sequence does not
      // swallow the good character after it.
      length = 1;
      return 0xFFFD;
    }
    code = (code << 6) | (byte(k) & 0x3F);
  }
  return code;
}

std::string Glyph(char32_t code) {
  char name[16];
  // Roff's names for code points have at least four hexadecimal digits, so 0xE9 becomes \[u00E9].
  // The longest code decoded here has six digits, which the buffer holds.
  std::snprintf(name, sizeof name, "\\[u%04X]", static_cast<unsigned>(code));
  return name;
}

std::string EscapedCharacters(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A bare - may be set as a hyphen; \- keeps it a minus sign that can be copied into a shell.
      out += "\\-";
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      std::size_t length = 1;
      out += Glyph(DecodeUtf8(text, i, length));
      // The loop's own ++i covers the first byte of the sequence.
      i += length - 1;
    } else {
      out += c;
    }
  }
  return out;
}

// Roff reads a line that begins with a point or a quote as a request.
std::string GuardedLine(std::string line) {
  // \& prints nothing but takes the first place on the line. It must be added after the escaping,
  // which would otherwise turn its backslash into text.
  if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line.insert(0, "\\&");
  return line;
}

std::string_view TrimmedLeft(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

bool IsTableLine(std::string_view line) { return line.starts_with("|"); }
// The blank after the mark keeps a line that starts with **strong** or *word* from being taken for
// an item.
bool IsBullet(std::string_view line) { return line.starts_with("- ") || line.starts_with("* "); }
bool IsNumbered(std::string_view line) {
  std::size_t k = 0;
  while (k < line.size() && line[k] >= '0' && line[k] <= '9') ++k;
  // "12. text" is an item, "1.5 times" is not.
  return k > 0 && line.substr(k).starts_with(". ");
}

// The cells of "| a | b |", trimmed.
std::vector<std::string_view> Cells(std::string_view line) {
  std::vector<std::string_view> cells;
  // Drops the leading bar unseen, so the line must have passed IsTableLine. The closing bar goes
  // too, or it would add an empty cell at the end.
  line.remove_prefix(1);
  if (line.ends_with("|")) line.remove_suffix(1);
  while (true) {
    const std::size_t bar = line.find('|');
    std::string_view cell = line.substr(0, bar);
    cell = TrimmedLeft(cell);
    while (cell.ends_with(" ")) cell.remove_suffix(1);
    cells.push_back(cell);
    if (bar == std::string_view::npos) break;
    line.remove_prefix(bar + 1);
  }
  return cells;
}

std::string Table(const std::vector<std::string_view>& rows) {
  std::vector<std::vector<std::string_view>> table;
  for (const std::string_view row : rows) {
    // Skips the rule between head and body, and with it any row whose cells are all empty.
    if (TrimmedLeft(row).find_first_not_of("|-: ") == std::string_view::npos) continue;  // |---|
    table.push_back(Cells(row));
  }
  // The widest row sets the number of columns; shorter rows are filled up with empty cells below,
  // so that each row has as many as the format says.
  std::size_t columns = 0;
  for (const auto& row : table) columns = std::max(columns, row.size());
  std::string out = ".TS\nallbox;\n";
  // tbl reads one format line for the first row and uses the last one for all the rows after it.
  // Three columns give "lb lb lb" and "l lx lx.": a bold head, then columns of which all but the
  // first share the spare width. The point ends the format.
  for (std::size_t c = 0; c < columns; ++c) out += c ? " lb" : "lb";
  out += "\n";
  for (std::size_t c = 0; c < columns; ++c) out += c ? " lx" : "l";
  out += ".\n";
  for (const auto& row : table) {
    for (std::size_t c = 0; c < columns; ++c) {
      if (c) out += "\t";
      // T{ and T} make the cell a text block, which may wrap. Its text has to start on a line of
      // its own, hence the guard.
      out += "T{\n" + GuardedLine(c < row.size() ? Inline(row[c]) : std::string()) + "\nT}";
    }
    out += "\n";
  }
  return out + ".TE\n.sp\n";
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string out;
  for (const std::string_view line : TextLines(text)) out += GuardedLine(EscapedCharacters(line)) + "\n";
  // Each line was given a line end, so the last is taken back when the text had none. That lets
  // callers set the result between font changes on one line.
  if (!text.ends_with("\n") && !out.empty()) out.pop_back();
  return out;
}

std::string Inline(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  // Tries one kind of mark at i and, when it matches, writes the span and moves i past it. An
  // unclosed or empty span is refused and i stays. The inside is escaped but not searched for
  // further marks, so `a*b` keeps its star.
  auto span = [&](std::string_view open, std::string_view close, std::string_view font) {
    if (!text.substr(i).starts_with(open)) return false;
    const std::size_t end = text.find(close, i + open.size());
    if (end == std::string_view::npos || end == i + open.size()) return false;
    out += std::string("\\f") + std::string(font) +
           EscapedCharacters(text.substr(i + open.size(), end - i - open.size())) + "\\fR";
    i = end + close.size();
    return true;
  };
  while (i < text.size()) {
    if (span("`", "`", "B") || span("**", "**", "B") || span("*", "*", "I")) continue;
    if (text[i] == '[') {
      // A link leaves its label, marked up in turn, and loses its target. A label that would run
      // over a line end is not taken as a link.
      const std::size_t close = text.find("](", i);
      const std::size_t end = close == std::string_view::npos ? close : text.find(')', close);
      if (end != std::string_view::npos && text.substr(i + 1, close - i - 1).find('\n') == std::string_view::npos) {
        out += Inline(text.substr(i + 1, close - i - 1));
        i = end + 1;
        continue;
      }
    }
    // The search starts one past i, so a mark that opened nothing is written as text and the loop
    // moves on. "2 * 3" comes out as "2 " and then "* 3".
    const std::size_t next = std::min(text.find_first_of("`*[", i + 1), text.size());
    out += EscapedCharacters(text.substr(i, next - i));
    i = next;
  }
  return out;
}

std::string Verbatim(std::string_view text) {
  // No-fill mode keeps the line breaks. The indent and the no-fill mode are closed in reverse
  // order, so what follows is filled at the old margin.
  std::string out = ".PP\n.RS 4\n.nf\n";
  for (const std::string_view line : TextLines(text)) out += GuardedLine(EscapedCharacters(line)) + "\n";
  return out + ".fi\n.RE\n";
}

bool NeedsTables(std::string_view markdown) {
  for (const std::string_view line : TextLines(markdown)) {
    // The same test by which FromMarkdown finds its tables, so no table is made without the header
    // asking for tbl.
    if (IsTableLine(line)) return true;
  }
  return false;
}

std::string FromMarkdown(std::string_view markdown) {
  // The lines are views into markdown. Each branch of the loop below must move i on, and their
  // order matters: the paragraph takes whatever the others leave.
  const std::vector<std::string_view> lines = TextLines(markdown);
  std::string out;
  std::size_t i = 0;
  // Text lines from lines[i] on while more(line) holds, each in roff.
  // The marks may span lines (**a\nb**), so the lines are marked together.
  auto text_lines = [&](std::string_view first, auto more) {
    std::string text(first);
    // Starts one on, as the caller has already passed in the current line, and leaves i at the
    // first line not taken.
    for (++i; i < lines.size() && !lines[i].empty() && more(lines[i]); ++i) {
      text += '\n';
      text += TrimmedLeft(lines[i]);
    }
    const std::string marked = Inline(text);
    std::string out;
    // The guard comes after the marking, when the final line starts are known.
    for (const std::string_view line : TextLines(marked)) out += GuardedLine(std::string(line)) + "\n";
    return out;
  };
  bool title_seen = false;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    if (line.empty()) {
      ++i;
    } else if (line.starts_with("<!--")) {
      while (i < lines.size() && lines[i].find("-->") == std::string_view::npos) ++i;
      ++i;
    } else if (line.starts_with("# ") && !title_seen) {
      title_seen = true;
      ++i;
    } else if (line.starts_with("# ") || line.starts_with("## ")) {
      std::string heading(line.substr(line.find(' ') + 1));
      // Upper case is made before Inline adds its escapes; done afterwards it would turn \fB into
      // \FB and \e into \E.
      for (char& c : heading) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out += ".SH \"" + Inline(heading) + "\"\n";
      ++i;
    } else if (line.starts_with("### ")) {
      out += ".SS \"" + Inline(line.substr(4)) + "\"\n";
      ++i;
    } else if (IsTableLine(line)) {
      std::vector<std::string_view> rows;
      while (i < lines.size() && IsTableLine(lines[i])) rows.push_back(lines[i++]);
      out += Table(rows);
    } else if (line.starts_with("    ")) {
      std::string block;
      while (i < lines.size() && (lines[i].starts_with("    ") || lines[i].empty())) {
        // A blank line belongs to the block only when more of it follows.
        if (lines[i].empty() && (i + 1 >= lines.size() || !lines[i + 1].starts_with("    "))) break;
        // Takes off the four blanks that mark the block; an empty line inside it has none to lose.
        block += std::string(lines[i].size() >= 4 ? lines[i].substr(4) : "") + "\n";
        ++i;
      }
      out += Verbatim(block);
    } else if (IsBullet(line) || IsNumbered(line)) {
      // An item runs on over its indented lines.
      const std::size_t mark = line.find(' ');
      // A bullet becomes roff's bullet sign, while a numbered item keeps its own number and point,
      // as in "12.".
      out += ".IP " + (IsBullet(line) ? std::string("\\(bu") : std::string(line.substr(0, mark))) + " 4\n";
      out += text_lines(line.substr(mark + 1), [](std::string_view next) { return next.starts_with("  "); });
    } else {
      // A paragraph runs to a blank line or the start of another block.
      out += ".PP\n";
      // The first line is taken untested, so one that no branch claims, such as "#### x", still
      // becomes a paragraph and moves i on.
      out += text_lines(line, [](std::string_view next) {
        return !IsTableLine(next) && !next.starts_with("#") && !IsBullet(next) && !IsNumbered(next) &&
               !next.starts_with("    ");
      });
    }
  }
  return out;
}

std::string ConsoleTextAsUtf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The console ends its lines with a carriage return and a line end; roff input wants the line
    // end alone.
    if (c == '\r') continue;
    if (byte >= 0x80) {
      out += Cp437ToUtf8(byte);
    } else {
      out += c;
    }
  }
  return out;
}

// What mandoc and man expect of a page: no paragraph macro right after a
// heading (the heading begins one), and no text line longer than 80 bytes
// outside no-fill blocks and tables (broken at blanks, which fill mode
// joins again).
std::string Tidied(const std::string& page) {
  std::string out;
  std::istringstream lines(page);
  std::string previous;
  bool no_fill = false, table = false;
  for (std::string line; std::getline(lines, line);) {
    const bool heading = previous.starts_with(".SH") || previous.starts_with(".SS");
    // Skipping leaves previous at the heading, so a second .PP straight after would be dropped as
    // well.
    if (line == ".PP" && heading) continue;
    if (line == ".nf") no_fill = true;
    if (line == ".fi") no_fill = false;
    if (line == ".TS") table = true;
    if (line == ".TE") table = false;
    // The line after .TP or .TQ is the tag. Broken in two, its second half would fall into the
    // body.
    const bool tag = previous == ".TP" || previous == ".TQ" || previous.starts_with(".IP");
    // Requests and lines that open with an escape are left whole.
    const bool text = !line.empty() && line[0] != '.' && line[0] != '\\' && line[0] != '\'';
    if (text && !no_fill && !table && !tag && line.find('\t') == std::string::npos) {
      while (line.size() > 80) {
        // A blank at index 80 still leaves 80 bytes before it. With no blank in reach the line
        // stays long, since breaking inside a word would put a blank into it.
        const std::size_t blank = line.rfind(' ', 80);
        if (blank == std::string::npos || blank == 0) break;
        out += line.substr(0, blank) + "\n";
        line = line.substr(blank + 1);
        // The break can bring a point or quote to the start of a line, where it was not guarded
        // before.
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line.insert(0, "\\&");
      }
    }
    out += line + "\n";
    previous = line;
  }
  return out;
}

}  // namespace pram::manual
