// Golden transcripts: each folder under tests/transcripts is a session of
// the real binary. It holds `stdin` (the typed lines), `stdout` (the exact
// expected output bytes), optionally `args` (the command-line arguments, one
// a line), `files/` (copied into the working folder first) and
// `after/` (files the working folder must hold afterwards, byte for byte).
// With PRAM_UPDATE_GOLDEN=1 a missing or differing `stdout` is written
// instead of compared, for review before it is committed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/run_binary.h"

namespace pram::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> TranscriptNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(TRANSCRIPT_DIR)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Transcript : public ::testing::TestWithParam<std::string> {};

TEST_P(Transcript, OutputMatches) {
  const fs::path dir = fs::path(TRANSCRIPT_DIR) / GetParam();
  const std::string folder = MakeTemporaryFolder();
  ASSERT_FALSE(folder.empty());
  if (fs::exists(dir / "files")) {
    fs::copy(dir / "files", folder, fs::copy_options::recursive);
  }
  std::vector<std::string> arguments;
  if (fs::exists(dir / "args")) {
    // One command-line argument per line.
    const std::string text = ReadFileBytes((dir / "args").string());
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      arguments.push_back(line);
      at = end + 1;
    }
  }
  const RunResult result =
      RunBinary(PRAM_BINARY, arguments, ReadFileBytes((dir / "stdin").string()), folder);
  EXPECT_EQ(result.status, 0);

  const fs::path golden = dir / "stdout";
  const char* update = std::getenv("PRAM_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1" &&
      (!fs::exists(golden) || ReadFileBytes(golden.string()) != result.output)) {
    WriteFileBytes(golden.string(), result.output);
  } else {
    EXPECT_EQ(result.output, ReadFileBytes(golden.string()));
  }
  if (fs::exists(dir / "after")) {
    for (const auto& entry : fs::recursive_directory_iterator(dir / "after")) {
      if (!entry.is_regular_file()) continue;
      const fs::path relative = fs::relative(entry.path(), dir / "after");
      EXPECT_EQ(ReadFileBytes((fs::path(folder) / relative).string()),
                ReadFileBytes(entry.path().string()))
          << relative;
    }
  }
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Sessions, Transcript, ::testing::ValuesIn(TranscriptNames()),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace pram::testing
