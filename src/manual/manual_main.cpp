// pram-man: writes the manual pages into a folder, at build time.
//   pram-man SOURCE_DIR OUTPUT_DIR
#include <filesystem>
#include <iostream>

#include "manual/pages.h"
#include "platform/host_files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pram-man SOURCE_DIR OUTPUT_DIR\n";
    return 2;
  }
  const std::filesystem::path output = argv[2];
  std::error_code error;
  std::filesystem::create_directories(output, error);
  for (const pram::manual::Page& page : pram::manual::ManualPages(argv[1])) {
    const std::string path = (output / page.file_name).string();
    if (!pram::ReplaceFile(path, page.text)) {
      std::cerr << "pram-man: cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
