// How much memory this process may use: the least of its address-space
// limit (RLIMIT_AS), the memory limit of its control group (cgroup v2's
// memory.max or v1's memory.limit_in_bytes, of its own group and those
// above it) and the physical memory. Nothing when none of them is known.
#pragma once

#include <cstdint>
#include <optional>

namespace pram {

std::optional<uint64_t> ProcessMemoryLimit();

}  // namespace pram
