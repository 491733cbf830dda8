// Reading a --help text back into its parts.
#include "manual/usage_text.h"

#include <algorithm>

namespace pram::manual {

namespace {

// The lines are views into text, so the caller's buffer must outlive the result. A line of blanks
// alone ends a paragraph; runs of them add no empty paragraph, and empty text gives an empty list.
std::vector<std::vector<std::string_view>> Paragraphs(std::string_view text) {
  std::vector<std::vector<std::string_view>> paragraphs(1);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.find_first_not_of(' ') == std::string_view::npos) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else {
      paragraphs.back().push_back(line);
    }
    // Without this break a last line with no newline would loop for ever: npos + 1 wraps to 0 and
    // nothing is removed.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (paragraphs.back().empty()) paragraphs.pop_back();
  return paragraphs;
}

// npos for a line of blanks alone, which Paragraphs never passes on.
std::size_t Indent(std::string_view line) { return line.find_first_not_of(' '); }

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

void Join(std::string& text, std::string_view more) {
  if (more.empty()) return;
  if (!text.empty()) text += ' ';
  text += more;
}

// A paragraph of option rows: every line indented, each row's first line by
// the least indent.
bool IsOptionTable(const std::vector<std::string_view>& lines) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    // Only the first line may stand at column 0, and then only as a heading that ends in a colon.
    if (Indent(lines[k]) == 0 && !(k == 0 && lines[k].ends_with(":"))) return false;
  }
  return true;
}

}  // namespace

HelpParts ParseHelp(std::string_view help) {
  HelpParts usage;
  const auto paragraphs = Paragraphs(help);
  bool options_seen = false;
  for (std::size_t p = 0; p < paragraphs.size(); ++p) {
    const auto& lines = paragraphs[p];
    if (p == 0) {
      std::string description;
      for (const std::string_view line : lines) {
        const bool first = usage.forms.empty();
        if (first && (line.starts_with("usage: ") || line.starts_with("Usage: "))) {
          usage.forms.emplace_back(Trimmed(line.substr(7)));
        } else if (!first && Indent(line) > 0 && description.empty()) {
          usage.forms.emplace_back(Trimmed(line));
        } else {
          Join(description, Trimmed(line));
        }
      }
      if (!description.empty()) usage.description.push_back(std::move(description));
      continue;
    }
    if (IsOptionTable(lines)) {
      options_seen = true;
      // npos is above every real indent, so the first indented line replaces it.
      std::size_t row_indent = std::string_view::npos;
      for (const std::string_view line : lines) {
        if (Indent(line) > 0) row_indent = std::min(row_indent, Indent(line));
      }
      // Where the last row's description began: a line indented less that
      // starts with an option is a row of its own ("      --version").
      std::size_t text_column = std::string_view::npos;
      for (const std::string_view line : lines) {
        if (Indent(line) == 0) continue;  // "options:"
        // With "  -x, --long VALUE   what it does" the text column is 21: a following "
        // --version" at indent 6 starts a row, while a line at indent 21 continues the description
        // even if it begins with a minus sign.
        const bool option_first = line[Indent(line)] == '-' && text_column != std::string_view::npos &&
                                  Indent(line) < text_column;
        // The test for an empty list keeps back() below valid when the first row is indented
        // deeper than a later one.
        if (Indent(line) == row_indent || option_first || usage.options.empty()) {
          const std::size_t names = Indent(line);
          // Two blanks end the names, so single blanks stay inside them. In "  -x, --long VALUE
          // what it does" names is 2, gap 18 and text 21. Without a gap, substr clamps the huge
          // length to the end of the line.
          const std::size_t gap = line.find("  ", names);
          const std::size_t text = gap == std::string_view::npos ? gap : line.find_first_not_of(' ', gap);
          UsageOption option;
          option.names = std::string(Trimmed(line.substr(names, gap - names)));
          if (text != std::string_view::npos) option.description = std::string(Trimmed(line.substr(text)));
          text_column = text;
          usage.options.push_back(std::move(option));
        } else {
          Join(usage.options.back().description, Trimmed(line));
        }
      }
      continue;
    }
    if (!options_seen) {
      std::string description;
      for (const std::string_view line : lines) Join(description, Trimmed(line));
      usage.description.push_back(std::move(description));
      continue;
    }
    std::string note;
    // Unlike the description, notes keep their line breaks and indents.
    for (const std::string_view line : lines) note += std::string(line) + "\n";
    usage.notes.push_back(std::move(note));
  }
  return usage;
}

std::vector<std::string> OptionNames(std::string_view names) {
  std::vector<std::string> result;
  while (!names.empty()) {
    // Comma and blank each end a word, so ", " leaves an empty word between them, which the size
    // test drops along with a lone "-".
    const std::size_t end = names.find_first_of(", ");
    const std::string_view word = names.substr(0, end);
    if (word.size() > 1 && word[0] == '-') result.emplace_back(word.substr(0, word.find('=')));
    if (end == std::string_view::npos) break;
    names.remove_prefix(end + 1);
  }
  return result;
}

}  // namespace pram::manual
