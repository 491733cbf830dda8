#include "platform/memory_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace pram {

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A limit file's number: none for "max", an empty or unreadable file, or a
// number so large that it means no limit (cgroup v1 writes about 2^63).
std::optional<uint64_t> LimitIn(const std::string& path) {
  const std::string text = FileText(path);
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || value >= (uint64_t{1} << 62)) return std::nullopt;
  return value;
}

// The least limit of the group at path (under root) and the groups above it.
std::optional<uint64_t> GroupLimit(const std::string& root, std::string path, const char* file) {
  std::optional<uint64_t> least;
  for (;;) {
    if (const auto limit = LimitIn(root + path + "/" + file)) least = least ? std::min(*least, *limit) : *limit;
    if (path.empty() || path == "/") break;
    const std::size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  return least;
}

std::optional<uint64_t> ControlGroupLimit() {
  // One line a hierarchy: "0::/path" for v2, "N:memory:/path" (or with
  // other controllers beside memory) for v1.
  std::istringstream lines(FileText("/proc/self/cgroup"));
  std::optional<uint64_t> least;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    std::optional<uint64_t> limit;
    if (controllers.empty()) {
      limit = GroupLimit("/sys/fs/cgroup", path, "memory.max");
    } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
      limit = GroupLimit("/sys/fs/cgroup/memory", path, "memory.limit_in_bytes");
    }
    if (limit) least = least ? std::min(*least, *limit) : *limit;
  }
  return least;
}

}  // namespace

std::optional<uint64_t> ProcessMemoryLimit() {
  std::optional<uint64_t> least;
  auto take = [&least](std::optional<uint64_t> limit) {
    if (limit) least = least ? std::min(*least, *limit) : *limit;
  };
  rlimit address_space{};
  if (::getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY) {
    take(static_cast<uint64_t>(address_space.rlim_cur));
  }
  take(ControlGroupLimit());
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) take(static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size));
  return least;
}

std::optional<uint64_t> AddressSpaceLeft() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // /proc/self/statm begins with the pages mapped now.
  uint64_t pages = 0;
  const std::string statm = FileText("/proc/self/statm");
  std::from_chars(statm.data(), statm.data() + statm.size(), pages);
  const uint64_t mapped = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  const uint64_t most = static_cast<uint64_t>(limit.rlim_cur);
  return mapped < most ? most - mapped : 0;
}

}  // namespace pram
