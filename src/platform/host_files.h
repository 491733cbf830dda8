// Host files: finding a file by name (exactly, or ignoring letter case in
// its folder) and reading a whole file. Writing one is in file_writes.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_writes.h"

namespace pram {

// The path of an existing regular file for name: the name as it is, or else
// the first file of the same folder, in byte order of the names, whose name
// equals it ignoring letter case. Directories and other non-files count as
// not found.
std::optional<std::string> FindHostFile(const std::string& name);

// What a path that exists but is no regular file names, links followed:
// "a directory", "a FIFO", "a device", "a socket", "a special file"; empty for a regular
// file or nothing.
std::string KindOfNonFile(const std::string& path);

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
// Given the path, a file that could not be opened says why too ("no such
// file or directory", "permission denied").
std::string ReadFailureSuffix(ReadStatus status, const std::string& path = {});

}  // namespace pram
