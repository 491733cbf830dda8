// The change log in the form Debian packages carry it (changelog.gz in
// usr/share/doc/pram), made from CHANGELOG.md: an entry per dated version,
// its points as the entry's items.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pram::manual {

// "2027-01-03" from the version's heading "## 2.1.0 (2027-01-03)"; none
// when CHANGELOG.md has no dated heading for it.
std::optional<std::string> ReleaseDate(std::string_view changelog, std::string_view version);

// Every "## VERSION (YYYY-MM-DD)" section as an entry
//
//   pram (2.1.0) unstable; urgency=medium
//
//     * The first numbered release. ...
//     * Console: HELP (every command, ...
//
//    -- pram maintainers <pram-devel@lists.example.org>  Sun, 03 Jan 2027 00:00:00 +0000
//
// with Markdown's marks taken out and the items wrapped within 79 columns.
std::string DebianChangelog(std::string_view changelog, std::string_view package, std::string_view maintainer);

}  // namespace pram::manual
