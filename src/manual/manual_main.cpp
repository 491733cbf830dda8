// pram-man: writes the manual pages into a folder at build time, dated
// from the version's heading in CHANGELOG.md, and the change log in the
// form Debian packages carry it.
//   pram-man SOURCE_DIR OUTPUT_DIR
//   pram-man --changelog SOURCE_DIR FILE MAINTAINER
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "manual/debian_changelog.h"
#include "manual/pages.h"
#include "platform/host_files.h"
#include "platform/version.h"

namespace {

int WriteChangelog(const std::string& source_dir, const std::string& path, const std::string& maintainer) {
  std::string markdown;
  if (pram::ReadWholeFile((std::filesystem::path(source_dir) / "CHANGELOG.md").string(), markdown) !=
      pram::ReadStatus::Ok) {
    std::cerr << "pram-man: cannot read CHANGELOG.md in " << source_dir << "\n";
    return 1;
  }
  if (!pram::ReplaceFile(path, pram::manual::DebianChangelog(markdown, "pram", maintainer))) {
    std::cerr << "pram-man: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--changelog") return WriteChangelog(argv[2], argv[3], argv[4]);
  if (argc != 3) {
    std::cerr << "usage: pram-man SOURCE_DIR OUTPUT_DIR\n"
                 "       pram-man --changelog SOURCE_DIR FILE MAINTAINER\n";
    return 2;
  }
  const auto date = pram::manual::PagesDate(argv[1]);
  if (!date) {
    std::cerr << "pram-man: CHANGELOG.md has no heading \"## " << pram::ReleaseVersion()
              << " (YYYY-MM-DD)\" to date the pages from\n";
    return 1;
  }
  const std::filesystem::path output = argv[2];
  std::error_code error;
  std::filesystem::create_directories(output, error);
  for (const pram::manual::Page& page : pram::manual::ManualPages(argv[1], *date)) {
    const std::string path = (output / page.file_name).string();
    if (!pram::ReplaceFile(path, page.text)) {
      std::cerr << "pram-man: cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
