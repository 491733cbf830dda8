// Many headless runs at once, on worker threads, results in the given order.
#pragma once

#include <vector>

#include "lab/headless_run.h"

namespace pram {

// jobs < 1 means one thread per core (fewer under an address-space limit);
// a thread the system will not make leaves its share to the others. Throws
// std::bad_alloc when a run finds no memory.
std::vector<HeadlessRunResult> RunSweep(const std::vector<HeadlessRunSetup>& setups, int jobs);

}  // namespace pram
