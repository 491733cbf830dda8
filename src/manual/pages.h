// The manual pages, each made from what its program prints: pram's from
// its --help and the command table HELP lists (with a session and a trace
// page run on an example), the tools' from their --help texts, and the
// pages of the file formats and of PAL from their documents.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pram::manual {

struct Page {
  std::string file_name;  // "pram.1"
  int section = 1;
  std::string text;       // roff, man macros
};

// source_dir: the source tree, whose docs/ and examples/ the pages read;
// date (YYYY-MM-DD): the pages' date, the version's (PagesDate).
std::vector<Page> ManualPages(const std::string& source_dir, const std::string& date);

// The date of this version's heading in the source tree's CHANGELOG.md.
std::optional<std::string> PagesDate(const std::string& source_dir);

}  // namespace pram::manual
