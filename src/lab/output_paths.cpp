// An output is written beside its path and renamed over it (or, for a
// device, written to it): its folder must take a new file, or the device
// must take writes. Files are the same when they have one device and
// inode, links followed, so a link or another spelling of a path is seen.
#include "lab/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace pram {

namespace {

struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> IdentityOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return Identity{status.st_dev, status.st_ino};
}

// Why path cannot be written, or "".
std::string WriteFault(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return "is a folder";
    if (!S_ISREG(status.st_mode)) {
      return access(path.c_str(), W_OK) == 0 ? "" : "cannot be written";
    }
  }
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::string folder = parent.empty() ? std::string(1, '.') : parent.string();
  // A link is replaced where it points: the file it names decides the folder.
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  if (!error) folder = target.parent_path().string();
  struct stat folder_status {};
  if (stat(folder.c_str(), &folder_status) != 0 || !S_ISDIR(folder_status.st_mode)) {
    return "is in no folder: " + folder + " does not exist";
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) return "cannot be written: the folder " + folder + " takes no new file";
  return "";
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
    const auto identity = IdentityOf(path);
    if (!identity) continue;  // a new file is none of the others
    bool clash = false;
    for (const std::string& input : inputs) {
      if (IdentityOf(input) == identity) {
        faults.push_back(named + " is the input " + input + ": no output may be an input");
        clash = true;
        break;
      }
    }
    // Devices (/dev/null) may take several outputs.
    struct stat status {};
    if (clash || (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))) continue;
    for (std::size_t j = 0; j < i; ++j) {
      if (IdentityOf(outputs[j].second) == identity) {
        faults.push_back(named + " is the same file as " + outputs[j].first + " " + outputs[j].second);
        break;
      }
    }
  }
  // Two new files of one name are the same file too.
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (IdentityOf(outputs[i].second)) continue;
    for (std::size_t j = 0; j < i; ++j) {
      if (std::filesystem::absolute(outputs[i].second).lexically_normal() ==
          std::filesystem::absolute(outputs[j].second).lexically_normal()) {
        faults.push_back(outputs[i].first + " " + outputs[i].second + " is the same file as " + outputs[j].first +
                         " " + outputs[j].second);
        break;
      }
    }
  }
  return faults;
}

}  // namespace pram
