// The one writer of every file the tools write (code files, maps, SAVE,
// PROFILE, pram-lab's tables, plots and reports), and the check that keeps
// an output from being one of the inputs.
//
// What a path names decides how it is written:
// - a regular file, or nothing yet: the new bytes go to a temporary beside
//   it, which is renamed over it, so the path holds the old bytes or all
//   the new ones, never a part; a regular file this process may not
//   write (read-only to it) is refused, "permission denied";
// - a device, a FIFO, or this process's own standard output or error by
//   name: written in place, as cp and compilers do (the thing itself is
//   kept: /dev/null stays /dev/null);
// - a directory: refused;
// - a symbolic link, live or dangling: followed, and what it names written
//   as above (created when missing), the link left as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pram {

// Writes bytes to path as told above; false on any failure, with path as
// it was (a regular file) and *why (when given) saying what failed: "a
// directory", "file too large", "no space left on device"...
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* why = nullptr);

// Replaces files that belong together as one: every regular file's new
// bytes are written beside it first, and only when all of them are on the
// disk are they renamed over, in the order given; a failed write leaves
// every file as it was. False on any failure, with *failed (when given)
// the index of the file that could not be written or renamed.
bool ReplaceFiles(const std::vector<std::pair<std::string, std::string_view>>& files,
                  std::size_t* failed = nullptr, std::string* why = nullptr);

// The same, with a stage for some: once every new file is on the disk,
// the files with a stage are renamed to it first, then the others to
// their places, and last the staged ones from their stage to their place.
// A code file and its map use it so that a process killed at any moment
// leaves a pair its reader can tell apart: the map waits in its stage
// while the code is renamed.
struct FileToReplace {
  std::string path;
  std::string_view bytes;
  std::string stage;  // empty: renamed straight to path
};
bool ReplaceStagedFiles(const std::vector<FileToReplace>& files, std::size_t* failed = nullptr,
                  std::string* why = nullptr);

// Adds bytes to the end of the file at path, dropping what follows its
// first character 26 if it holds one: the whole file replaced, under an
// advisory lock (flock) held from the read to the rename, so that two
// processes appending at once keep both. False on any failure, with path
// as it was.
bool AppendToFile(const std::string& path, std::string_view bytes, std::string* why = nullptr);

// Writes a new file at path as ReplaceFile does, but never over a file
// that is there by the time of the rename (another process made it since
// the caller looked): then false with *existed true, and path as the other
// process left it, for the caller to append instead.
bool CreateNewFile(const std::string& path, std::string_view bytes, bool* existed, std::string* why = nullptr);

// While it lives, an advisory lock (flock) on the folder that holds path:
// the writers of a code file and its map take it on the map's folder, so
// that two compiles to one output at once never take each other's stage
// (one settles and writes, then the other). A folder that cannot be
// locked (the browser's) is written unlocked.
class FolderLock {
 public:
  explicit FolderLock(const std::string& path);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int descriptor_ = -1;
};

// Whether path, once its links are followed, is something the writer
// writes in place (a device, a FIFO, standard output by name) rather than
// a file it replaces: such an output has no "beside" (no map beside code).
bool WritesInPlace(const std::string& path);

// Whether two paths name the same file (device and inode, links followed).
// False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// The system's words for an error number, as a message goes on with them:
// "no such file or directory", "permission denied".
std::string SystemErrorText(int error);

// The path a link chain at path ends at (path itself when it is no link);
// relative links are taken from the folder of the link. Empty when the
// chain is too long (a loop).
std::string FollowLinks(const std::string& path);

// A file written beside its target carries this in its name (".NAME" then
// this then six characters), so that one left by a killed process is known
// and removed by the next write to that target.
constexpr std::string_view kTemporaryMark = ".pram-";

// Removes the temporaries this process is writing right now. Safe inside a
// signal handler (it only unlinks); for handlers that end the process.
void RemoveTemporariesNow();

}  // namespace pram
