// Host file access with the C library and POSIX directory listing.
#include "platform/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pram {

namespace {

// stat follows links, so a link to a regular file counts as one, and a dangling link, like a
// missing name, gives false.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Only A to Z are folded, whatever the locale: the bytes of other UTF-8 characters must match
// exactly.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// The name as given is tried first, so the folder is listed only when that fails.
std::optional<std::string> FindHostFile(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (IsRegularFile(name)) return name;
  const std::size_t slash = name.rfind('/');
  // The folder keeps its slash, so "/x" lists "/" and not an empty path. For "src/Foo" the folder
  // and prefix are "src/" and the base "Foo"; a bare "Foo" lists "." but has an empty prefix, so
  // the result carries no "./".
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::string prefix = slash == std::string::npos ? "" : folder;
  if (base.empty()) return std::nullopt;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(dir)) {
    if (EqualIgnoringCase(entry->d_name, base)) matches.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting makes the choice repeatable. Of "foo" and "FOO", "FOO"
  // comes first, as capitals have the lower bytes.
  std::sort(matches.begin(), matches.end());
  for (const std::string& match : matches) {
    // A folder whose name matches is passed over and the next match tried.
    if (IsRegularFile(prefix + match)) return prefix + match;
  }
  return std::nullopt;
}

std::string KindOfNonFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  if (S_ISDIR(info.st_mode)) return "a directory";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "a special file";
}

// The type is checked before the open, since opening a device can itself have effects.
ReadStatus ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return ReadStatus::CannotOpen;
  if (!S_ISREG(info.st_mode)) return ReadStatus::NotAFile;
  // Should the path have become a FIFO since, the open does not wait for a writer.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return ReadStatus::CannotOpen;
  ReadStatus status = ReadStatus::Ok;
  // The path may name something else by now; fstat tells what the descriptor really holds.
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    status = ReadStatus::NotAFile;
  } else if (static_cast<uint64_t>(info.st_size) > kReadLimit) {
    // Exactly kReadLimit bytes still pass; one more is refused before memory is reserved.
    status = ReadStatus::TooLarge;
  } else {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    // The size is read again as the bytes come: a file may grow, and some
    // (under /proc) tell no size at all.
    for (;;) {
      const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
      // A signal caught before any byte came is no read error: the read is tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = ReadStatus::ReadError;
        break;
      }
      if (n == 0) break;
      // Tested before the append, so bytes never grows past the limit.
      if (bytes.size() + static_cast<std::size_t>(n) > kReadLimit) {
        status = ReadStatus::TooLarge;
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(descriptor);
  // Drops the part already read when a later read failed or passed the limit.
  if (status != ReadStatus::Ok) bytes.clear();
  return status;
}

std::string ReadFailureReason(ReadStatus status) {
  switch (status) {
    case ReadStatus::NotAFile: return "not a regular file";
    case ReadStatus::ReadError: return "a read error";
    case ReadStatus::TooLarge: return "larger than " + std::string(kReadLimitText) + ", the limit for a file read whole";
    case ReadStatus::Ok:
    case ReadStatus::CannotOpen: break;
  }
  return {};
}

std::string ReadFailureSuffix(ReadStatus status, const std::string& path) {
  std::string reason = ReadFailureReason(status);
  if (status == ReadStatus::CannotOpen && !path.empty()) {
    // Asked again, for the words: the read's own open said only that it failed.
    struct stat info {};
    // The || stops at the first call that fails, so errno is that call's. When both succeed now,
    // the reason stays empty.
    if (::stat(path.c_str(), &info) != 0 || ::access(path.c_str(), R_OK) != 0) reason = SystemErrorText(errno);
  }
  return reason.empty() ? reason : ": " + reason;
}

}  // namespace pram
