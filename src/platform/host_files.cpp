// Host file access with the C library and POSIX directory listing.
#include "platform/host_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  if (!IsRegularFile(path)) return ReadStatus::CannotOpen;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return ReadStatus::CannotOpen;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? ReadStatus::ReadError : ReadStatus::Ok;
}

bool WriteNewFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return (std::fclose(file) == 0) && written;
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
  std::string temporary = path + ".XXXXXX";
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return false;
  // mkstemp makes the file private; give it the mode a new file would get.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    close(descriptor);
    std::remove(temporary.c_str());
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
  std::string existing;
  if (ReadWholeFile(path, existing) != ReadStatus::Ok) return false;
  const std::size_t end = existing.find('\x1a');
  if (end != std::string::npos) {
    // Words appended after a Ctrl-Z would never be loaded: cut the file there.
    existing.resize(end);
    existing.append(bytes);
    return WriteNewFile(path, existing);
  }
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return (std::fclose(file) == 0) && written;
}

bool InputFile::Open(const std::string& path) {
  Close();
  if (!IsRegularFile(path)) return false;
  file_ = std::fopen(path.c_str(), "rb");
  return file_ != nullptr;
}

void InputFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

int InputFile::ReadByte() {
  if (file_ == nullptr) return -1;
  const int c = std::getc(file_);
  return c == EOF ? -1 : c;
}

}  // namespace pram
