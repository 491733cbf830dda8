// ReadWholeFile, the one reader of sources, code and data files: what it
// refuses unread, what it reports, and its size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/host_files.h"
#include "support/run_binary.h"

namespace pram {
namespace {

namespace fs = std::filesystem;

TEST(ReadWholeFile, RefusesWhatIsNoRegularFileAndReportsErrorsAndTheLimit) {
  const std::string folder = testing::MakeTemporaryFolder();
  testing::WriteFileBytes(folder + "/ok.eje", "1 2 3 ");
  fs::create_directory(folder + "/folder.eje");
  ASSERT_EQ(::mkfifo((folder + "/fifo.eje").c_str(), 0600), 0);  // opened, it would wait for a writer
  fs::resize_file((testing::WriteFileBytes(folder + "/limit.eje", ""), folder + "/limit.eje"), kReadLimit);
  fs::resize_file((testing::WriteFileBytes(folder + "/over.eje", ""), folder + "/over.eje"), kReadLimit + 1);
  struct Case {
    std::string path;
    ReadStatus status;
    std::size_t size;
  };
  std::vector<Case> cases = {
      {folder + "/ok.eje", ReadStatus::Ok, 6},
      {folder + "/missing.eje", ReadStatus::CannotOpen, 0},
      {folder + "/folder.eje", ReadStatus::NotAFile, 0},
      {folder + "/fifo.eje", ReadStatus::NotAFile, 0},
      {"/dev/zero", ReadStatus::NotAFile, 0},
      {folder + "/limit.eje", ReadStatus::Ok, kReadLimit},
      {folder + "/over.eje", ReadStatus::TooLarge, 0},
  };
  // A regular file whose read fails (EIO): this process's memory at
  // address 0, where nothing is mapped.
  if (fs::exists("/proc/self/mem")) cases.push_back({"/proc/self/mem", ReadStatus::ReadError, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string bytes = "left over";
    EXPECT_EQ(ReadWholeFile(c.path, bytes), c.status);
    EXPECT_EQ(bytes.size(), c.size);
  }
  EXPECT_EQ(ReadFailureSuffix(ReadStatus::TooLarge), ": larger than 64 MiB, the limit for a file read whole");
  EXPECT_EQ(ReadFailureSuffix(ReadStatus::CannotOpen), "");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pram
