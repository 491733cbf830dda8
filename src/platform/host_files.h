// Host files: finding a file by name (exactly, or ignoring letter case in
// its folder), reading a whole file, and replacing one whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pram {

// The path of an existing regular file for name: the name as it is, or else
// the first file of the same folder, in byte order of the names, whose name
// equals it ignoring letter case. Directories and other non-files count as
// not found.
std::optional<std::string> FindHostFile(const std::string& name);

// The reader of every file the tools read whole: sources, code files, maps
// and data files.
constexpr std::size_t kReadLimit = std::size_t{64} << 20;
constexpr std::string_view kReadLimitText = "64 MiB";

enum class ReadStatus {
  Ok,
  CannotOpen,  // missing, or not to be opened
  NotAFile,    // a folder, a device, a FIFO...: refused without reading or waiting
  ReadError,   // the system reported an error while reading
  TooLarge,    // over kReadLimit
};
// bytes: the whole file when Ok, empty otherwise.
ReadStatus ReadWholeFile(const std::string& path, std::string& bytes);
// Why a read failed, for the tools' messages: "not a regular file", "a read
// error", "larger than 64 MiB, the limit for a file read whole"; empty for
// Ok and CannotOpen (whose messages each tool words itself).
std::string ReadFailureReason(ReadStatus status);
// ": " and the reason, or empty when there is none: to follow "cannot read X".
std::string ReadFailureSuffix(ReadStatus status);

// Writes bytes to a new file beside path and renames it to path, so that
// path holds either its old bytes or all the new ones, never a part; false
// on any failure, with path untouched. An existing file keeps its mode; a
// symbolic link keeps pointing where it did, the file it names replaced.
bool ReplaceFile(const std::string& path, std::string_view bytes);
// Replaces files that belong together (a code file and its map) as one:
// every file's new bytes are written beside it first, and only when all of
// them are on the disk are they renamed over; a failed write leaves every
// file as it was. False on any failure, with *failed (when given) the
// index of the file that could not be written or renamed.
bool ReplaceFiles(const std::vector<std::pair<std::string, std::string_view>>& files,
                  std::size_t* failed = nullptr);
// Replaces the existing file at path with its bytes and then these,
// dropping what follows its first character 26 if it holds one; false on
// any failure, with path untouched.
bool AppendToFile(const std::string& path, std::string_view bytes);

}  // namespace pram
