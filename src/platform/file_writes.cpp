// The writer: temporaries beside their targets (made, locked, renamed,
// and removed when a killed process left them), writes in place for
// devices and FIFOs, links followed by hand so that a dangling one is
// followed too, and the lock that serializes appends.
#include "platform/file_writes.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/host_files.h"

namespace pram {

namespace {

// ---- The temporaries this process is writing, for RemoveTemporariesNow.
// A fixed table, so a signal handler can read it: a slot's path is filled
// before the slot is marked used, and unmarked before it is reused.
struct TemporarySlot {
  volatile std::sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};
TemporarySlot temporary_slots[8];

int Remember(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < 8; ++i) {
    if (temporary_slots[i].used != 0) continue;
    std::memcpy(temporary_slots[i].path, path.c_str(), path.size() + 1);
    temporary_slots[i].used = 1;
    return i;
  }
  return -1;  // more at once than the table holds: the next write removes it
}

void Forget(int slot) {
  if (slot >= 0) temporary_slots[slot].used = 0;
}

// ---- Small helpers.

}  // namespace

std::string SystemErrorText(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

namespace {

std::string Reason(int error) {
  if (error == EISDIR) return "a directory";
  return SystemErrorText(error);
}

bool Fail(std::string* why, int error) {
  if (why != nullptr) *why = Reason(error);
  return false;
}

bool WriteAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of the names of target's temporaries, in its folder: "." and
// the target's name (cut so that the whole name fits a folder entry), then
// the mark.
std::string TemporaryPrefix(const std::string& target) {
  std::string base = BaseOf(target);
  constexpr std::size_t kMostName = 255;
  const std::size_t room = kMostName - 1 - kTemporaryMark.size() - 6;
  if (base.size() > room) base.resize(room);
  return "." + base + std::string(kTemporaryMark);
}

// The standard output or error descriptor that path names, or -1: such a
// path is written through the descriptor itself (at its offset, after
// what the program wrote there), never replaced under it.
int StandardDescriptorOf(const struct stat& info) {
  for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat open_info {};
    if (::fstat(descriptor, &open_info) == 0 && open_info.st_dev == info.st_dev && open_info.st_ino == info.st_ino) {
      return descriptor;
    }
  }
  return -1;
}

// Temporaries of target that no process is writing (their writer holds a
// lock on them while it lives): left by a killed process, they go.
void RemoveStaleTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = TemporaryPrefix(target);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) stale.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : stale) {
    const std::string path = folder + "/" + name;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat open_info {};
    struct stat path_info {};
    if (::fstat(descriptor, &open_info) == 0 && S_ISREG(open_info.st_mode) &&
        ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &path_info) == 0 &&
        path_info.st_dev == open_info.st_dev && path_info.st_ino == open_info.st_ino) {
      ::unlink(path.c_str());
    }
    ::close(descriptor);
  }
}

// How a path is written.
enum class Way { Replace, InPlace, Standard };

struct Plan {
  Way way = Way::Replace;
  std::string target;  // Replace: the file to replace or create (links followed)
  int descriptor = -1;  // Standard: STDOUT_FILENO or STDERR_FILENO
};

bool PlanWrite(const std::string& path, Plan& plan, std::string* why) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Fail(why, EISDIR);
    if (const int descriptor = StandardDescriptorOf(info); descriptor >= 0) {
      plan.way = Way::Standard;
      plan.descriptor = descriptor;
      return true;
    }
    if (!S_ISREG(info.st_mode)) {
      plan.way = Way::InPlace;
      return true;
    }
    // A file its owner made read-only is left as it is, as an append to
    // it or a write over it in place would be refused: the rename would
    // otherwise pass by its mode.
    if (::access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS)) return Fail(why, errno);
  } else if (errno != ENOENT) {
    return Fail(why, errno);
  }
  // A regular file, or nothing yet (a dangling link names what to create).
  plan.way = Way::Replace;
  plan.target = FollowLinks(path);
  if (plan.target.empty()) return Fail(why, ELOOP);
  return true;
}

// Writes to a FIFO whose reader has gone fail with EPIPE and would also
// end the process with SIGPIPE (an interactive session lost with them):
// the signal is held back for the write and a SIGPIPE it raised dropped,
// so that the write fails as any other.
bool WriteAllWithoutPipeSignal(int descriptor, std::string_view bytes) {
#ifdef __EMSCRIPTEN__
  return WriteAll(descriptor, bytes);
#else
  sigset_t pipe_signal;
  sigset_t before;
  sigset_t pending;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigemptyset(&pending);
  ::sigpending(&pending);
  const bool pending_before = sigismember(&pending, SIGPIPE) == 1;
  ::sigprocmask(SIG_BLOCK, &pipe_signal, &before);
  const bool written = WriteAll(descriptor, bytes);
  const int error = errno;
  if (!written && error == EPIPE && !pending_before) {
    const struct timespec now {};
    while (::sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = error;
  return written;
#endif
}

bool WriteInPlace(const std::string& path, std::string_view bytes, std::string* why) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return Fail(why, errno);
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    // It changed since it was looked at: a regular file now is never
    // written over in place.
    ::close(descriptor);
    return Fail(why, EAGAIN);
  }
  const bool written = WriteAllWithoutPipeSignal(descriptor, bytes);
  const int error = errno;
  const bool closed = ::close(descriptor) == 0;
  if (!written) return Fail(why, error);
  if (!closed) return Fail(why, errno);
  return true;
}

bool WriteToStandard(int descriptor, std::string_view bytes, std::string* why) {
  std::fflush(descriptor == STDOUT_FILENO ? stdout : stderr);
  if (!WriteAll(descriptor, bytes)) return Fail(why, errno);
  return true;
}

// A file's new bytes on the disk beside it, waiting to be renamed over it.
struct WrittenBeside {
  std::string temporary;
  std::string target;
  int descriptor = -1;  // open and locked until renamed or removed
  int slot = -1;
};

void Discard(WrittenBeside& file) {
  if (file.descriptor < 0) return;
  ::unlink(file.temporary.c_str());
  Forget(file.slot);
  ::close(file.descriptor);
  file.descriptor = -1;
}

// Makes target's temporary, open and locked, its name remembered.
bool MakeTemporary(const std::string& target, WrittenBeside& file) {
  const std::string folder = FolderOf(target);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temporary = folder + "/" + TemporaryPrefix(target) + "XXXXXX";
    // Made and remembered with the ending signals held back, so that a
    // handler that removes the temporaries never misses this one.
    sigset_t ending;
    sigset_t before;
    sigemptyset(&ending);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal);
    ::sigprocmask(SIG_BLOCK, &ending, &before);
    const int descriptor = ::mkstemp(temporary.data());
    const int error = errno;
    const int slot = descriptor < 0 ? -1 : Remember(temporary);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (descriptor < 0) {
      errno = error;
      return false;
    }
    // The lock says "being written" to a later writer's clean-up; one that
    // found the file in the moment before the lock may have removed it,
    // and then another is made.
    while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat open_info {};
    struct stat path_info {};
    if (::fstat(descriptor, &open_info) == 0 && ::lstat(temporary.c_str(), &path_info) == 0 &&
        open_info.st_dev == path_info.st_dev && open_info.st_ino == path_info.st_ino) {
      file = WrittenBeside{temporary, target, descriptor, slot};
      return true;
    }
    Forget(slot);
    ::close(descriptor);
  }
  errno = EEXIST;
  return false;
}

// Writes bytes to a new file beside target, with the old file's mode (or
// a new file's); false on any failure, with nothing left behind.
bool WriteBeside(const std::string& target, std::string_view bytes, WrittenBeside& file, std::string* why) {
  RemoveStaleTemporaries(target);
  mode_t mode;
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (!MakeTemporary(target, file)) return Fail(why, errno);
  bool written = ::fchmod(file.descriptor, mode) == 0 && WriteAll(file.descriptor, bytes);
  // On the disk before the rename, so that no crash leaves a cut file.
  written = written && ::fsync(file.descriptor) == 0;
  if (!written) {
    const int error = errno;
    Discard(file);
    return Fail(why, error);
  }
  return true;
}

// Renames the temporary to `to` and lets it go; false (the temporary
// removed) when the rename fails.
bool RenameInto(WrittenBeside& file, const std::string& to, std::string* why) {
  const bool renamed = std::rename(file.temporary.c_str(), to.c_str()) == 0;
  const int error = errno;
  if (!renamed) {
    Discard(file);
    return Fail(why, error);
  }
  Forget(file.slot);
  ::close(file.descriptor);
  file.descriptor = -1;
  return true;
}

// Moves from to to unless to exists (then EEXIST): the kernel's rename
// without replace, else a hard link, which never replaces either. A file
// system with neither (no hard links; the browser's, which has one
// process) gets a plain rename.
bool RenameWithoutReplace(const std::string& from, const std::string& to) {
#ifndef __EMSCRIPTEN__
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
#endif
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool ReadDescriptor(int descriptor, std::string& bytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (bytes.size() + static_cast<std::size_t>(n) > kReadLimit) {
      errno = EFBIG;
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string FollowLinks(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof link) return at;
    const std::string named(link, static_cast<std::size_t>(n));
    if (named.front() == '/' || at.find('/') == std::string::npos) {
      at = named;
    } else {
      at = at.substr(0, at.rfind('/') + 1) + named;
    }
  }
  return {};
}

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* why) {
  return ReplaceFiles({{path, bytes}}, nullptr, why);
}

bool ReplaceFiles(const std::vector<std::pair<std::string, std::string_view>>& pairs, std::size_t* failed,
                  std::string* why) {
  std::vector<FileToReplace> files;
  files.reserve(pairs.size());
  for (const auto& [path, bytes] : pairs) files.push_back({path, bytes, {}});
  return ReplaceStagedFiles(files, failed, why);
}

bool ReplaceStagedFiles(const std::vector<FileToReplace>& files, std::size_t* failed, std::string* why) {
  auto failure = [&](std::size_t i) {
    if (failed != nullptr) *failed = i;
    return false;
  };
  std::vector<Plan> plans(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!PlanWrite(files[i].path, plans[i], why)) return failure(i);
  }
  std::vector<WrittenBeside> written(files.size());
  auto discard_all = [&] {
    for (WrittenBeside& file : written) Discard(file);
  };
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (plans[i].way == Way::Replace && !WriteBeside(plans[i].target, files[i].bytes, written[i], why)) {
      discard_all();
      return failure(i);
    }
  }
  // What is written in place cannot wait beside: it goes once every
  // replaced file's new bytes are safe on the disk.
  for (std::size_t i = 0; i < files.size(); ++i) {
    const bool ok = plans[i].way == Way::InPlace    ? WriteInPlace(files[i].path, files[i].bytes, why)
                    : plans[i].way == Way::Standard ? WriteToStandard(plans[i].descriptor, files[i].bytes, why)
                                                    : true;
    if (!ok) {
      discard_all();
      return failure(i);
    }
  }
  // Renames do not fail for want of room: only a folder made read-only
  // after the writes could stop one, and what was not renamed is removed.
  for (const bool staged : {true, false}) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (plans[i].way != Way::Replace || files[i].stage.empty() != !staged) continue;
      if (!RenameInto(written[i], staged ? files[i].stage : plans[i].target, why)) {
        discard_all();
        return failure(i);
      }
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (plans[i].way != Way::Replace || files[i].stage.empty()) continue;
    if (std::rename(files[i].stage.c_str(), plans[i].target.c_str()) != 0) {
      Fail(why, errno);
      return failure(i);
    }
  }
  return true;
}

bool AppendToFile(const std::string& path, std::string_view bytes, std::string* why) {
  Plan plan;
  if (!PlanWrite(path, plan, why)) return false;
  if (plan.way == Way::Standard) return WriteToStandard(plan.descriptor, bytes, why);
  if (plan.way == Way::InPlace) return WriteInPlace(path, bytes, why);
  // The lock is taken on the file the path names; a process that waited
  // for it while another replaced the file holds the lock of a file that
  // is gone, and takes the new one's.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const int descriptor = ::open(plan.target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return Fail(why, errno);
    int locked;
    while ((locked = ::flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
    }
    // A system without locks (the browser's) has one process: it goes on.
    const bool no_locks = locked != 0 && (errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL);
    if (locked != 0 && !no_locks) {
      const int error = errno;
      ::close(descriptor);
      return Fail(why, error);
    }
    struct stat open_info {};
    struct stat path_info {};
    if (::fstat(descriptor, &open_info) != 0 || ::stat(plan.target.c_str(), &path_info) != 0 ||
        open_info.st_dev != path_info.st_dev || open_info.st_ino != path_info.st_ino) {
      ::close(descriptor);
      continue;
    }
    std::string content;
    if (!S_ISREG(open_info.st_mode) || !ReadDescriptor(descriptor, content)) {
      const int error = S_ISREG(open_info.st_mode) ? errno : EINVAL;
      ::close(descriptor);
      return Fail(why, error);
    }
    // Words appended after a Ctrl-Z would never be loaded: the file ends there.
    const std::size_t end = content.find('\x1a');
    if (end != std::string::npos) content.resize(end);
    content.append(bytes);
    WrittenBeside file;
    const bool replaced = WriteBeside(plan.target, content, file, why) && RenameInto(file, plan.target, why);
    ::close(descriptor);  // the lock goes with it, after the rename
    return replaced;
  }
  return Fail(why, EAGAIN);
}

bool CreateNewFile(const std::string& path, std::string_view bytes, bool* existed, std::string* why) {
  if (existed != nullptr) *existed = false;
  Plan plan;
  if (!PlanWrite(path, plan, why)) return false;
  if (plan.way == Way::Standard) return WriteToStandard(plan.descriptor, bytes, why);
  if (plan.way == Way::InPlace) return WriteInPlace(path, bytes, why);
  WrittenBeside file;
  if (!WriteBeside(plan.target, bytes, file, why)) return false;
  if (!RenameWithoutReplace(file.temporary, plan.target)) {
    const int error = errno;
    Discard(file);
    if (error == EEXIST && existed != nullptr) *existed = true;
    return Fail(why, error);
  }
  Forget(file.slot);
  ::close(file.descriptor);
  file.descriptor = -1;
  return true;
}

FolderLock::FolderLock(const std::string& path) {
  descriptor_ = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor_ < 0) return;
  int locked;
  while ((locked = ::flock(descriptor_, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (locked != 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

FolderLock::~FolderLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool WritesInPlace(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
         (!S_ISREG(info.st_mode) || StandardDescriptorOf(info) >= 0);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void RemoveTemporariesNow() {
  for (TemporarySlot& slot : temporary_slots) {
    if (slot.used != 0) ::unlink(slot.path);
  }
}

}  // namespace pram
