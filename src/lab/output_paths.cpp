// An output is written beside its path and renamed over it, or, for a
// device, a FIFO or standard output by name, written in place (the one
// writer decides, links followed): its folder must take a new file, or the
// thing itself must take writes. Files are the same when they have one
// device and inode, links followed, so a link or another spelling of a
// path is seen.
#include "lab/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_writes.h"

namespace pram {

namespace {

// Why path cannot be written, or "".
std::string WriteFault(const std::string& path) {
  const std::string target = FollowLinks(path);
  if (target.empty()) return "is a loop of symbolic links";
  struct stat status {};
  if (stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return "is a folder";
    if (WritesInPlace(path)) return access(target.c_str(), W_OK) == 0 ? "" : "cannot be written";
  }
  const std::filesystem::path parent = std::filesystem::path(target).parent_path();
  const std::string folder = parent.empty() ? std::string(1, '.') : parent.string();
  struct stat folder_status {};
  if (stat(folder.c_str(), &folder_status) != 0 || !S_ISDIR(folder_status.st_mode)) {
    return "is in no folder: " + folder + " does not exist";
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "cannot be written: the folder " + folder + " takes no new file";
  return "";
}

// Where a path ends up once its links are followed, as an absolute path:
// two outputs not there yet are one file when they end at one place.
std::filesystem::path Place(const std::string& path) {
  const std::string target = FollowLinks(path);
  std::error_code error;
  const std::filesystem::path place = std::filesystem::absolute(target.empty() ? path : target, error);
  return error ? std::filesystem::path(path) : place.lexically_normal();
}

}  // namespace

std::vector<std::string> OutputPathFaults(const std::vector<std::pair<std::string, std::string>>& outputs,
                                          const std::vector<std::string>& inputs) {
  std::vector<std::string> faults;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& [option, path] = outputs[i];
    const std::string named = option + " " + path;
    if (const std::string fault = WriteFault(path); !fault.empty()) {
      faults.push_back(named + " " + fault);
      continue;
    }
    bool clash = false;
    for (const std::string& input : inputs) {
      if (SameFile(path, input)) {
        faults.push_back(named + " is the input " + input + ": no output may be an input");
        clash = true;
        break;
      }
    }
    // Devices and FIFOs (/dev/null) may take several outputs.
    if (clash || WritesInPlace(path)) continue;
    for (std::size_t j = 0; j < i; ++j) {
      if (SameFile(path, outputs[j].second) || Place(path) == Place(outputs[j].second)) {
        faults.push_back(named + " is the same file as " + outputs[j].first + " " + outputs[j].second);
        break;
      }
    }
  }
  return faults;
}

}  // namespace pram
