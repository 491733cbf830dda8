// CHANGELOG.md read as its sections and their points: a paragraph or a
// "- " item is one point, its lines joined, the marks `code` and
// **strong** dropped.
#include "manual/debian_changelog.h"

#include <cstdio>
#include <vector>

#include "format/text_lines.h"

namespace pram::manual {

namespace {

// One "## " heading, split into its two parts. An empty date is a valid state: ReleaseDate passes
// over such a heading, and DebianChangelog makes no entry of its section.
struct Heading {
  std::string version;
  std::string date;  // YYYY-MM-DD, or empty
};

// "## 2.1.0 (2027-01-03)"
std::optional<Heading> VersionHeading(std::string_view line) {
  if (!line.starts_with("## ")) return std::nullopt;
  line.remove_prefix(3);
  // A heading with no second word gives npos here, so substr takes the whole line as the version
  // and the date stays empty.
  const std::size_t blank = line.find(' ');
  Heading heading{std::string(line.substr(0, blank)), ""};
  if (blank != std::string_view::npos) {
    const std::string_view rest = line.substr(blank + 1);
    // Twelve characters are the ten of YYYY-MM-DD and the two brackets. Only the length and the
    // brackets are tested here; MailDate finds out whether the inside reads as a date.
    if (rest.size() == 12 && rest.front() == '(' && rest.back() == ')') heading.date = std::string(rest.substr(1, 10));
  }
  return heading;
}

std::string Unmarked(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') continue;
    // Near the end substr yields a single character, which cannot equal "**", so no bounds test is
    // needed. A lone * is kept as text.
    if (text.substr(i, 2) == "**") {
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// The text wrapped within width columns, the first line after first, the
// others after rest.
std::string Wrapped(const std::string& text, const std::string& first, const std::string& rest, std::size_t width) {
  std::string out;
  std::string line = first;
  // True while line holds nothing but its prefix. It keeps a second blank from following the
  // prefix, and it lets a word wider than the line stand alone instead of leaving a bare prefix
  // behind.
  bool empty = true;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    // Runs of blanks give empty words; skipping them joins the text with single blanks.
    if (word.empty()) continue;
    if (!empty && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line = rest;
      empty = true;
    }
    line += (empty ? "" : " ") + word;
    empty = false;
  }
  return out + line + "\n";
}

// "Sun, 03 Jan 2027 00:00:00 +0000" for "2027-01-03".
std::string MailDate(const std::string& date) {
  int year = 0, month = 0, day = 0;
  // The month indexes two tables below, so it must be 1 to 12. The empty result doubles as the
  // sign of a bad date for ReleaseDate.
  if (std::sscanf(date.c_str(), "%d-%d-%d", &year, &month, &day) != 3 || month < 1 || month > 12) return "";
  // The weekday by Sakamoto's method.
  static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so that a leap day falls at the end of the
  // counted year. For 2027-01-03 y is 2026, and 2026 + 506 - 20 + 5 + 0 + 3 = 2520, which 7
  // divides: 0, Sunday.
  const int y = month < 3 ? year - 1 : year;
  const int weekday = (y + y / 4 - y / 100 + y / 400 + kOffsets[month - 1] + day) % 7;
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d 00:00:00 +0000", kDays[weekday], day, kMonths[month - 1], year);
  return text;
}

}  // namespace

std::optional<std::string> ReleaseDate(std::string_view changelog, std::string_view version) {
  for (const std::string_view line : TextLines(changelog)) {
    const auto heading = VersionHeading(line);
    // A match whose date is missing or has a month such as 13 does not end the search; a later
    // heading of the same version may still answer.
    if (heading && heading->version == version && !heading->date.empty() && !MailDate(heading->date).empty()) {
      return heading->date;
    }
  }
  return std::nullopt;
}

std::string DebianChangelog(std::string_view changelog, std::string_view package, std::string_view maintainer) {
  std::string out;
  std::optional<Heading> section;
  std::vector<std::string> points;
  // Writes the section gathered so far. It runs when the next heading arrives and once more after
  // the loop, since the last section has no heading after it.
  auto finish = [&] {
    if (!section || section->date.empty()) return;
    if (!out.empty()) out += "\n";
    out += std::string(package) + " (" + section->version + ") unstable; urgency=medium\n\n";
    for (const std::string& point : points) out += Wrapped(Unmarked(point), "  * ", "    ", 79);
    // The form of Debian change logs asks for one blank before the two dashes and two between
    // maintainer and date.
    out += "\n -- " + std::string(maintainer) + "  " + MailDate(section->date) + "\n";
  };
  // True while a following text line would continue the last point; a blank line or a new heading
  // ends that.
  bool in_point = false;
  for (const std::string_view line : TextLines(changelog)) {
    if (const auto heading = VersionHeading(line)) {
      finish();
      section = heading;
      points.clear();
      in_point = false;
      continue;
    }
    // Text above the first version heading belongs to no entry.
    if (!section) continue;
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) {
      in_point = false;
      continue;
    }
    // The indentation is dropped before the test for "- ", so a nested item becomes a point of its
    // own.
    const std::string_view text = line.substr(first);
    if (text.starts_with("- ")) {
      points.emplace_back(text.substr(2));
      in_point = true;
    } else if (in_point) {
      points.back() += " " + std::string(text);
    } else {
      points.emplace_back(text);
      in_point = true;
    }
  }
  finish();
  return out;
}

}  // namespace pram::manual
