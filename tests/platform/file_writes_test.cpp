// The writer by what its path names: devices and FIFOs written in place and
// kept, directories refused, links (live, dangling, chained) followed,
// standard output by name written through the descriptor; temporaries left
// by a killed writer removed by the next write; appends that run at once
// all kept; and the same-file check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/file_writes.h"
#include "support/run_binary.h"

namespace pram {
namespace {

namespace fs = std::filesystem;

struct Folder {
  std::string path = testing::MakeTemporaryFolder();
  ~Folder() { fs::remove_all(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

ino_t Inode(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(FileWritesTest, ADeviceIsWrittenInPlaceAndKept) {
  Folder folder;
  const std::string node = folder / "null";
  // A private node of the null device: writes to it go nowhere.
  if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod is not permitted here (" << std::strerror(errno) << ")";
  }
  const ino_t before = Inode(node);
  std::string why;
  ASSERT_TRUE(ReplaceFile(node, "1 2 3 ", &why)) << why;
  ASSERT_TRUE(AppendToFile(node, "4 ", &why)) << why;
  ASSERT_TRUE(ReplaceFiles({{node, "5 "}, {folder / "beside.txt", "6 "}}, nullptr, &why)) << why;
  struct stat info {};
  ASSERT_EQ(::lstat(node.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(info.st_rdev, makedev(1, 3));
  EXPECT_EQ(info.st_ino, before);
  EXPECT_TRUE(WritesInPlace(node));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"beside.txt", "null"}));  // no temporary
}

TEST(FileWritesTest, AFifoIsWrittenInPlaceAndKept) {
  Folder folder;
  const std::string fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = testing::ReadFifo(fifo); });
  std::string why;
  EXPECT_TRUE(ReplaceFile(fifo, "a table\n", &why)) << why;
  reader.join();
  EXPECT_EQ(received, "a table\n");
  struct stat info {};
  ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_TRUE(WritesInPlace(fifo));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"pipe"});
}

// A FIFO whose reader leaves before all is written: the write fails with
// "broken pipe" and the process goes on (no SIGPIPE ends it, none is left
// pending). Run in a child, which such a signal would end.
TEST(FileWritesTest, AFifoWhoseReaderLeavesFailsTheWriteNotTheProcess) {
  Folder folder;
  const std::string fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // More than a pipe holds, so the writer is still writing when the
    // reader, having taken one byte, goes.
    std::thread reader([&] {
      const int descriptor = ::open(fifo.c_str(), O_RDONLY);
      char byte;
      if (descriptor >= 0 && ::read(descriptor, &byte, 1) == 1) ::close(descriptor);
    });
    std::string why;
    const bool written = ReplaceFile(fifo, std::string(4 << 20, '7'), &why);
    reader.join();
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    ::_exit(!written && why == "broken pipe" && sigismember(&pending, SIGPIPE) == 0 ? 0 : 1);
  }
  const int status = testing::WaitOrKill(child, 60);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status)) : "status " + std::to_string(status));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A new file is never written over one that another process made in the
// meantime: the caller is told, the other's file is kept, nothing is left
// beside it. Where nothing is in the way it writes as ReplaceFile does.
TEST(FileWritesTest, ANewFileNeverReplacesOneMadeMeanwhile) {
  struct Case {
    const char* what;
    const char* there;  // the file already at the path ("" none)
    const char* link;   // the path is a link to this ("" no link)
    bool created;
  };
  const Case cases[] = {
      {"nothing there", "", "", true},
      {"a file there", "theirs ", "", false},
      {"a dangling link", "", "made.eje", true},
      {"a link to a file", "theirs ", "made.eje", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    const std::string path = folder / "new.eje";
    const std::string lands = *c.link != 0 ? folder / c.link : path;
    if (*c.link != 0) fs::create_symlink(c.link, path);
    if (*c.there != 0) testing::WriteFileBytes(lands, c.there);
    const std::vector<std::string> names_before = folder.Names();
    bool existed = true;
    std::string why;
    EXPECT_EQ(CreateNewFile(path, "mine ", &existed, &why), c.created) << why;
    EXPECT_EQ(existed, !c.created);
    EXPECT_EQ(testing::ReadFileBytes(lands), c.created ? "mine " : c.there);
    if (!c.created) {
      EXPECT_EQ(folder.Names(), names_before);  // no temporary left
    }
  }
}

// A file made read-only is not written over by a rename that would pass
// by its mode: each way of writing it is refused with "permission
// denied", and it keeps its bytes and its inode (a writable file written
// with it as one keeps its bytes too). Run in a child as nobody when the
// tests run as root, whom no mode stops.
TEST(FileWritesTest, AReadOnlyFileIsLeftAsItIs) {
  Folder folder;
  ASSERT_EQ(::chmod(folder.path.c_str(), 0777), 0);
  const std::string kept = folder / "kept.eje";
  testing::WriteFileBytes(kept, "1 2 ");
  ASSERT_EQ(::chmod(kept.c_str(), 0444), 0);
  fs::create_symlink("kept.eje", folder / "link.eje");
  const ino_t before = Inode(kept);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    testing::WriteFileBytes(folder / "other.eje", "9 ");
    struct Case {
      const char* what;
      bool (*write)(const std::string& folder, std::string* why);
    };
    const Case cases[] = {
        {"ReplaceFile", [](const std::string& f, std::string* why) { return ReplaceFile(f + "/kept.eje", "3 ", why); }},
        {"AppendToFile", [](const std::string& f, std::string* why) { return AppendToFile(f + "/kept.eje", "3 ", why); }},
        {"through a link", [](const std::string& f, std::string* why) { return ReplaceFile(f + "/link.eje", "3 ", why); }},
        {"with another file",
         [](const std::string& f, std::string* why) {
           return ReplaceFiles({{f + "/other.eje", "3 "}, {f + "/kept.eje", "3 "}}, nullptr, why);
         }},
    };
    std::string failures;
    for (const Case& c : cases) {
      std::string why;
      if (c.write(folder.path, &why) || why != "permission denied") failures += std::string(c.what) + ": " + why + "; ";
    }
    if (testing::ReadFileBytes(folder / "other.eje") != "9 ") failures += "the other file changed; ";
    if (::write(report[1], failures.data(), failures.size()) < 0) ::_exit(2);
    ::_exit(0);
  }
  ::close(report[1]);
  std::string failures;
  char buffer[512];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) failures.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  const int status = testing::WaitOrKill(child, 60);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot become nobody here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(failures, "");
  EXPECT_EQ(testing::ReadFileBytes(kept), "1 2 ");
  EXPECT_EQ(Inode(kept), before);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"kept.eje", "link.eje", "other.eje"}));  // no temporary
}

TEST(FileWritesTest, LinksAreFollowedAndDirectoriesRefused) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, what it names
    std::string write;                                      // the path written
    std::string lands;                                      // the file that gets the bytes ("" none)
    const char* why;                                        // the failure, "" for none
  };
  const Case cases[] = {
      {"a plain file", {}, "out.eje", "out.eje", ""},
      {"a live link", {{"link.eje", "real.eje"}}, "link.eje", "real.eje", ""},
      {"a dangling link", {{"link.eje", "made.eje"}}, "link.eje", "made.eje", ""},
      {"a dangling link into a folder", {{"link.eje", "sub/made.eje"}}, "link.eje", "sub/made.eje", ""},
      {"a chain, the last dangling", {{"a.eje", "b.eje"}, {"b.eje", "sub/c.eje"}}, "a.eje", "sub/c.eje", ""},
      {"a link in a folder, relative to it", {{"sub/l.eje", "r.eje"}}, "sub/l.eje", "sub/r.eje", ""},
      {"a loop", {{"a.eje", "b.eje"}, {"b.eje", "a.eje"}}, "a.eje", "", "too many levels of symbolic links"},
      {"a directory", {}, "sub", "", "a directory"},
      {"a link to a directory", {{"to-sub", "sub"}}, "to-sub", "", "a directory"},
      {"a missing folder", {}, "none/x.eje", "", "no such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    fs::create_directory(folder / "sub");
    testing::WriteFileBytes(folder / "real.eje", "old ");
    testing::WriteFileBytes(folder / "sub/r.eje", "old ");
    for (const auto& [name, target] : c.links) fs::create_symlink(target, folder / name);
    const std::vector<std::string> names_before = folder.Names();
    std::string why;
    const bool written = ReplaceFile(folder / c.write, "new ", &why);
    EXPECT_EQ(written, !c.lands.empty());
    EXPECT_EQ(why, c.why);
    if (!c.lands.empty()) {
      EXPECT_EQ(testing::ReadFileBytes(folder / c.lands), "new ");
    }
    for (const auto& [name, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(folder / name)) << name;  // the link itself is kept
    }
    if (c.lands.empty()) {
      EXPECT_EQ(folder.Names(), names_before);  // nothing made, no temporary
    }
    EXPECT_EQ(testing::ReadFileBytes(folder / "real.eje"), c.lands == "real.eje" ? "new " : "old ");
    // an append goes the same way
    if (c.lands == "real.eje") {
      ASSERT_TRUE(AppendToFile(folder / c.write, "more ", &why)) << why;
      EXPECT_EQ(testing::ReadFileBytes(folder / "real.eje"), "new more ");
      EXPECT_TRUE(fs::is_symlink(folder / c.write));
    }
  }
}

// Standard output named as a file is written through the descriptor: a file
// the shell opened keeps what came before, and is never replaced under it.
// The names go through /proc, where a writer that got it wrong can rename
// nothing (never /dev/stdout, the system's own link).
TEST(FileWritesTest, StandardOutputByNameIsWrittenThroughTheDescriptor) {
  for (const std::string name : {"/proc/self/fd/1", "/dev/fd/1"}) {
    SCOPED_TRACE(name);
    Folder folder;
    const std::string out = folder / "out.txt";
    testing::WriteFileBytes(out, "");
    const ino_t before = Inode(out);
    const pid_t child = ::fork();
    if (child == 0) {
      const int descriptor = ::open(out.c_str(), O_WRONLY | O_APPEND);
      if (descriptor < 0 || ::dup2(descriptor, STDOUT_FILENO) < 0) ::_exit(2);
      if (::write(STDOUT_FILENO, "before\n", 7) != 7) ::_exit(3);
      ::_exit(ReplaceFile(name, "code\n") && AppendToFile(name, "more\n") ? 0 : 1);
    }
    const int status = testing::WaitOrKill(child, 30);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testing::ReadFileBytes(out), "before\ncode\nmore\n");
    EXPECT_EQ(Inode(out), before);
  }
}

TEST(FileWritesTest, TemporariesOfAKilledWriterGoWithTheNextWrite) {
  Folder folder;
  const std::string target = folder / "p.eje";
  const std::string stale = folder / (".p.eje" + std::string(kTemporaryMark) + "AbC123");
  const std::string busy = folder / (".p.eje" + std::string(kTemporaryMark) + "XyZ789");
  const std::string other = folder / (".q.eje" + std::string(kTemporaryMark) + "AbC123");
  for (const std::string& path : {stale, busy, other}) testing::WriteFileBytes(path, "cut");
  // One a live writer holds (its lock) is left to it.
  const int held = ::open(busy.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_TRUE(ReplaceFile(target, "1 "));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{".p.eje.pram-XyZ789", ".q.eje.pram-AbC123", "p.eje"}));
  ::close(held);
  ASSERT_TRUE(AppendToFile(target, "2 "));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{".q.eje.pram-AbC123", "p.eje"}));
  EXPECT_EQ(testing::ReadFileBytes(target), "1 2 ");
}

// Processes that append to one file at the same moment: every append is
// kept (each one reads, adds and renames under the file's lock).
TEST(FileWritesTest, AppendsAtOnceAreAllKept) {
  Folder folder;
  const std::string target = folder / "shared.eje";
  testing::WriteFileBytes(target, "");
  constexpr int kWriters = 4;
  constexpr int kAppends = 40;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    if (child == 0) {
      bool ok = true;
      for (int i = 0; i < kAppends; ++i) ok = AppendToFile(target, std::to_string(w) + " ") && ok;
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    const int status = testing::WaitOrKill(child, 120);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string bytes = testing::ReadFileBytes(target);
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), static_cast<char>('0' + w)), kAppends) << w;
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"shared.eje"});
}

TEST(FileWritesTest, SameFileFollowsLinks) {
  Folder folder;
  testing::WriteFileBytes(folder / "prog.pal", "x");
  testing::WriteFileBytes(folder / "other.pal", "x");
  fs::create_symlink("prog.pal", folder / "link.pal");
  fs::create_hard_link(folder / "prog.pal", folder / "hard.pal");
  fs::create_symlink("missing", folder / "dangling");
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"prog.pal", "prog.pal", true},   {"prog.pal", "./prog.pal", true}, {"link.pal", "prog.pal", true},
      {"hard.pal", "link.pal", true},   {"prog.pal", "other.pal", false}, {"prog.pal", "missing", false},
      {"dangling", "missing", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameFile(folder / c.a, folder / c.b), c.same) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace pram
