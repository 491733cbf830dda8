// Host files: finding a file by name (exactly, or ignoring letter case in
// its folder), reading a whole file, reading byte by byte, and writing.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace pram {

// The path of an existing regular file for name: the name as it is, or else
// the first file of the same folder, in byte order of the names, whose name
// equals it ignoring letter case. Directories and other non-files count as
// not found.
std::optional<std::string> FindHostFile(const std::string& name);

enum class ReadStatus { Ok, CannotOpen, ReadError };
ReadStatus ReadWholeFile(const std::string& path, std::string& bytes);

// Creates (or empties) the file at path and writes bytes; false on any failure.
bool WriteNewFile(const std::string& path, std::string_view bytes);
// Writes bytes to a new file beside path and renames it to path, so that
// path holds either its old bytes or all the new ones, never a part; false
// on any failure, with path untouched.
bool ReplaceFile(const std::string& path, std::string_view bytes);
// Appends bytes to the existing file at path, first cutting the file at its
// first character 26 if it holds one; false on any failure.
bool AppendToFile(const std::string& path, std::string_view bytes);

// A file read byte by byte, buffered; closed when destroyed.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { Close(); }

  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  int ReadByte();  // -1 at the end or on a read error

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace pram
