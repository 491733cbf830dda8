// ReplaceFile: the path holds the old bytes or all the new ones.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host_files.h"

namespace pram {
namespace {

TEST(ReplaceFileTest, ReplacesWholeOrLeavesTheOldFile) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("pram_replace_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "out.eje").string();

  ASSERT_TRUE(ReplaceFile(path, "1 2 "));
  ASSERT_TRUE(ReplaceFile(path, "3 "));
  std::string bytes;
  ASSERT_EQ(ReadWholeFile(path, bytes), ReadStatus::Ok);
  EXPECT_EQ(bytes, "3 ");
  // a folder in the way of the rename: nothing changes, no temporary stays
  const std::string blocked = (folder / "sub").string();
  std::filesystem::create_directories(folder / "sub" / "inner");
  EXPECT_FALSE(ReplaceFile(blocked, "4 "));
  EXPECT_FALSE(ReplaceFile((folder / "missing" / "x.eje").string(), "4 "));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            2);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pram
