// How much memory this process may use: the least of its address-space
// limit (RLIMIT_AS), the memory limit of its control group (cgroup v2's
// memory.max or v1's memory.limit_in_bytes, of its own group and those
// above it) and the physical memory. Nothing when none of them is known.
#pragma once

#include <cstdint>
#include <optional>

namespace pram {

std::optional<uint64_t> ProcessMemoryLimit();

// The address space this process may still map under its RLIMIT_AS (the
// limit less what it maps now); nothing when there is no such limit. Each
// thread's stack is mapped from it whole.
std::optional<uint64_t> AddressSpaceLeft();

}  // namespace pram
