// Fuzz target: the differential check of the run loop at length. The
// input's bytes choose a random program and session (see
// tests/support/differential.h); the session runs as runs normally go and
// with every step through Step, and any difference in output, data memory,
// processor records, registers, counters or assignment log aborts. The
// first byte chooses how the fast run carries out rows (fast/rows.h): off,
// or a form, where worth it or wherever proven; and its traces of loops
// (fast/traces.h): after a loop's first turns, never, or at once.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "machine/fast/rows.h"
#include "machine/fast/traces.h"
#include "support/differential.h"

namespace {

constexpr uint64_t kStepBudget = 20000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  const pram::differential::Draw draw = [&](uint32_t bound) -> uint32_t {
    if (bound <= 1) return 0;
    uint32_t value = 0;
    for (int i = 0; i < (bound > 256 ? 2 : 1); ++i) value = value << 8 | (at < size ? data[at++] : 0);
    return value % bound;
  };
  static const std::vector<pram::fast::RowForm> forms = pram::fast::AvailableRowForms();
  constexpr pram::fast::TraceMode kTraceModes[] = {pram::fast::TraceMode::Hot, pram::fast::TraceMode::Off,
                                                   pram::fast::TraceMode::Eager};
  const uint32_t setting = draw(static_cast<uint32_t>(forms.size() * 2 * 3));
  const uint32_t rows = setting % static_cast<uint32_t>(forms.size() * 2);
  pram::fast::RowSettingsInForce() = {forms[rows / 2], rows % 2 == 1};
  pram::fast::TraceModeInForce() = kTraceModes[setting / (forms.size() * 2)];
  const pram::differential::Case c = pram::differential::RandomCase(draw);
  const auto fast = pram::differential::RunCase(c, false, kStepBudget);
  const auto slow = pram::differential::RunCase(c, true, kStepBudget);
  if (fast.output != slow.output || fast.state != slow.state || fast.data != slow.data) {
    std::fprintf(stderr, "differential: the fast run and the single steps differ\nscript:\n%s",
                 c.script.c_str());
    std::abort();
  }
  return 0;
}
