// ReplaceFile, ReplaceFiles and AppendToFile: the path holds the old bytes
// or all the new ones, whatever fails on the way; files replaced together
// are all new or all old.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/host_files.h"
#include "support/run_binary.h"

namespace pram {
namespace {

namespace fs = std::filesystem;

std::size_t EntriesIn(const std::string& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplaceFileTest, ReplacesWholeOrLeavesTheOldFile) {
  const std::string folder = testing::MakeTemporaryFolder();
  const std::string path = folder + "/out.eje";

  ASSERT_TRUE(ReplaceFile(path, "1 2 "));
  ASSERT_TRUE(ReplaceFile(path, "3 "));
  std::string bytes;
  ASSERT_EQ(ReadWholeFile(path, bytes), ReadStatus::Ok);
  EXPECT_EQ(bytes, "3 ");
  // a folder in the way of the rename: nothing changes, no temporary stays
  const std::string blocked = folder + "/sub";
  fs::create_directories(folder + "/sub/inner");
  EXPECT_FALSE(ReplaceFile(blocked, "4 "));
  EXPECT_FALSE(ReplaceFile(folder + "/missing/x.eje", "4 "));
  EXPECT_EQ(EntriesIn(folder), 2u);
  fs::remove_all(folder);
}

// The writes run in a child that may write files of at most 64 bytes: the
// new content does not fit, and the old file must stay as it was.
TEST(ReplaceFileTest, AFailedWriteKeepsTheOldBytes) {
  const std::string folder = testing::MakeTemporaryFolder();
  const std::string path = folder + "/old.eje";
  const std::string long_text(200, '7');
  struct Case {
    const char* what;
    std::string old_bytes;
    std::function<bool()> write;
  };
  const Case cases[] = {
      {"replace", "1 2 3 ", [&] { return ReplaceFile(path, long_text); }},
      {"append", "1 2 3 ", [&] { return AppendToFile(path, long_text); }},
      {"append after a Ctrl-Z", "1 2\x1a" + std::string(100, '9'), [&] { return AppendToFile(path, long_text); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteFileBytes(path, c.old_bytes);
    EXPECT_FALSE(testing::RunInChildWithFileLimit(64, c.write));
    EXPECT_EQ(testing::ReadFileBytes(path), c.old_bytes);
    EXPECT_EQ(EntriesIn(folder), 1u);  // no temporary left beside it
  }
  // A new file that cannot be written whole is not made at all.
  EXPECT_FALSE(testing::RunInChildWithFileLimit(64, [&] { return ReplaceFile(folder + "/new.eje", long_text); }));
  EXPECT_FALSE(fs::exists(folder + "/new.eje"));
  fs::remove_all(folder);
}

// Files replaced together (code and its map): when any one does not fit,
// none is replaced, and the one that failed is named.
TEST(ReplaceFileTest, FilesReplacedTogetherAreAllNewOrAllOld) {
  const std::string folder = testing::MakeTemporaryFolder();
  const std::string code = folder + "/p.eje";
  const std::string map = folder + "/p.map";
  const std::string short_text = "5 6 ";
  const std::string long_text(200, '7');
  struct Case {
    const char* what;
    std::string code_bytes, map_bytes;
    std::size_t failed;
  };
  const Case cases[] = {
      {"the map does not fit", short_text, long_text, 1},
      {"the code does not fit", long_text, short_text, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteFileBytes(code, "1 2 3 ");
    testing::WriteFileBytes(map, "pram-map 1\n");
    EXPECT_TRUE(testing::RunInChildWithFileLimit(64, [&] {
      std::size_t failed = 9;
      return !ReplaceFiles({{code, c.code_bytes}, {map, c.map_bytes}}, &failed) && failed == c.failed;
    }));
    EXPECT_EQ(testing::ReadFileBytes(code), "1 2 3 ");
    EXPECT_EQ(testing::ReadFileBytes(map), "pram-map 1\n");
    EXPECT_EQ(EntriesIn(folder), 2u);  // no temporary left beside them
  }
  ASSERT_TRUE(ReplaceFiles({{code, short_text}, {map, long_text}}));
  EXPECT_EQ(testing::ReadFileBytes(code), short_text);
  EXPECT_EQ(testing::ReadFileBytes(map), long_text);
  fs::remove_all(folder);
}

TEST(ReplaceFileTest, KeepsTheModeAndTheLink) {
  const std::string folder = testing::MakeTemporaryFolder();
  const std::string path = folder + "/kept.eje";
  testing::WriteFileBytes(path, "1 ");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(AppendToFile(path, "2 "));
  EXPECT_EQ(testing::ReadFileBytes(path), "1 2 ");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  fs::create_symlink("kept.eje", folder + "/link.eje");
  ASSERT_TRUE(ReplaceFile(folder + "/link.eje", "3 "));
  EXPECT_TRUE(fs::is_symlink(folder + "/link.eje"));
  EXPECT_EQ(testing::ReadFileBytes(path), "3 ");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pram
