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

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> FindHostFile(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (IsRegularFile(name)) return name;
  const std::size_t slash = name.rfind('/');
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
  std::sort(matches.begin(), matches.end());
  for (const std::string& match : matches) {
    if (IsRegularFile(prefix + match)) return prefix + match;
  }
  return std::nullopt;
}

ReadStatus ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return ReadStatus::CannotOpen;
  if (!S_ISREG(info.st_mode)) return ReadStatus::NotAFile;
  // Should the path have become a FIFO since, the open does not wait for a writer.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return ReadStatus::CannotOpen;
  ReadStatus status = ReadStatus::Ok;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    status = ReadStatus::NotAFile;
  } else if (static_cast<uint64_t>(info.st_size) > kReadLimit) {
    status = ReadStatus::TooLarge;
  } else {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    // The size is read again as the bytes come: a file may grow, and some
    // (under /proc) tell no size at all.
    for (;;) {
      const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        status = ReadStatus::ReadError;
        break;
      }
      if (n == 0) break;
      if (bytes.size() + static_cast<std::size_t>(n) > kReadLimit) {
        status = ReadStatus::TooLarge;
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(descriptor);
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

std::string ReadFailureSuffix(ReadStatus status) {
  const std::string reason = ReadFailureReason(status);
  return reason.empty() ? reason : ": " + reason;
}

namespace {

// A file's new bytes on the disk beside it, waiting to be renamed over it.
struct WrittenBeside {
  std::string temporary;
  std::string target;
};

// Writes bytes to a new file beside path (the file a link names), with the
// old file's mode; false on any failure, with nothing left behind.
bool WriteBeside(const std::string& path, std::string_view bytes, WrittenBeside& written_beside) {
  // A link is followed, so that it goes on naming the file it named.
  std::string target = path;
  char resolved[PATH_MAX];
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::realpath(path.c_str(), resolved) != nullptr) {
    target = resolved;
  }
  // The mode: the old file's, or what a new file would get.
  mode_t mode;
  if (::stat(target.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  std::string temporary = target + ".XXXXXX";
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return false;
  bool written = ::fchmod(descriptor, mode) == 0;
  for (std::size_t at = 0; written && at < bytes.size();) {
    const ssize_t n = ::write(descriptor, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      written = false;
      break;
    }
    at += static_cast<std::size_t>(n);
  }
  // On the disk before the rename, so that no crash leaves a cut file.
  written = written && ::fsync(descriptor) == 0;
  const bool closed = ::close(descriptor) == 0;
  if (!written || !closed) {
    std::remove(temporary.c_str());
    return false;
  }
  written_beside = WrittenBeside{temporary, target};
  return true;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  return ReplaceFiles({{path, bytes}});
}

bool ReplaceFiles(const std::vector<std::pair<std::string, std::string_view>>& files, std::size_t* failed) {
  std::vector<WrittenBeside> written(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!WriteBeside(files[i].first, files[i].second, written[i])) {
      for (std::size_t j = 0; j < i; ++j) std::remove(written[j].temporary.c_str());
      if (failed != nullptr) *failed = i;
      return false;
    }
  }
  // Renames do not fail for want of room: only a folder made read-only
  // after the writes could stop one, and what was not renamed is removed.
  bool renamed = true;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (renamed && std::rename(written[i].temporary.c_str(), written[i].target.c_str()) == 0) continue;
    if (renamed && failed != nullptr) *failed = i;
    std::remove(written[i].temporary.c_str());
    renamed = false;
  }
  return renamed;
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
  std::string content;
  if (ReadWholeFile(path, content) != ReadStatus::Ok) return false;
  // Words appended after a Ctrl-Z would never be loaded: the file ends there.
  const std::size_t end = content.find('\x1a');
  if (end != std::string::npos) content.resize(end);
  content.append(bytes);
  return ReplaceFile(path, content);
}

}  // namespace pram
