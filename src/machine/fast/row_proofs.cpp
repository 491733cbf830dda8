// The proofs at a row program's and a resident loop's entry (see rows.h):
// every active processor's words in the memory and apart from every other
// processor's, and the control processor's words apart from them all.
#include <algorithm>

#include "machine/fast/rows.h"

namespace pram::fast {

namespace {

constexpr int64_t kTop = kMemoryWords - 1;

// The words a program or loop touches from S and B, and the globals it reads.
struct Reach {
  int64_t touch_lo, touch_hi, frame_lo, frame_hi;
  const std::vector<Word>& globals;
};

// Whether the words of each active processor lie in the memory, apart from
// every other processor's and its stack words apart from its frame words;
// then lo..hi: every word of them all, and the globals outside them.
bool WindowsApart(const Reach& reach, const RowLanes& lanes, const Word* memory, int64_t& all_lo,
                  int64_t& all_hi) {
  // Every word in the memory: the stack words for every S, the frame words for every B.
  const bool stack = reach.touch_lo <= reach.touch_hi;
  const bool frame = reach.frame_lo <= reach.frame_hi;
  if (!(frame ? lanes.regular : lanes.stack_regular)) return false;
  if (stack && (lanes.s_lo + reach.touch_lo < 0 || lanes.s_hi + reach.touch_hi > kTop)) return false;
  if (frame && (lanes.b_lo + reach.frame_lo < 0 || lanes.b_hi + reach.frame_hi > kTop)) return false;
  all_lo = 0;
  all_hi = -1;
  if (!stack && !frame) return true;
  // The first place's words; every other place's lie stride further on.
  const int64_t s0 = Signed(lanes.s[0]);
  const int64_t b0 = Signed(lanes.b[0]);
  const int64_t stack_lo = s0 + reach.touch_lo, stack_hi = s0 + reach.touch_hi;
  const int64_t frame_lo = b0 + reach.frame_lo, frame_hi = b0 + reach.frame_hi;
  // A stack word that is also a frame word.
  if (stack && frame && frame_hi >= stack_lo && frame_lo <= stack_hi) return false;
  const int64_t lo = std::min(stack ? stack_lo : frame_lo, frame ? frame_lo : stack_lo);
  const int64_t hi = std::max(stack ? stack_hi : frame_hi, frame ? frame_hi : stack_hi);
  const int64_t stride = lanes.stride < 0 ? -lanes.stride : lanes.stride;
  if (lanes.count > 1 && hi - lo >= stride) return false;
  const int64_t last = int64_t{lanes.count - 1} * lanes.stride;
  all_lo = lo + std::min<int64_t>(0, last);
  all_hi = hi + std::max<int64_t>(0, last);
  // A global read through the static link lies in the memory, outside
  // every place's words (which are all the steps write).
  for (const Word d : reach.globals) {
    for (int i = 0; i < lanes.count; ++i) {
      const Word g = memory[lanes.b[i]] + d;
      if (g >= kMemoryWords || (Signed(g) >= all_lo && Signed(g) <= all_hi)) return false;
    }
  }
  return true;
}


}  // namespace

bool RowsProven(const RowProgram& program, const RowLanes& lanes, const Word* memory) {
  int64_t lo = 0, hi = 0;
  return WindowsApart({program.touch_lo, program.touch_hi, program.frame_lo, program.frame_hi, program.globals},
                      lanes, memory, lo, hi);
}

// The resident loop's proof at its entry: the words of the processors as
// for a row program, and the control processor's stack words apart from
// them all.
bool LoopProven(const RowLoop& loop, const RowLanes& lanes, const Word* memory, Word control_s) {
  int64_t lo = 0, hi = -1;
  if (!WindowsApart({loop.touch_lo, loop.touch_hi, loop.frame_lo, loop.frame_hi, loop.globals}, lanes, memory,
                    lo, hi)) {
    return false;
  }
  if (loop.control_lo > loop.control_hi || lo > hi) return true;
  const int64_t c = Signed(control_s);
  return c + loop.control_hi < lo || c + loop.control_lo > hi;
}

// A region program's homes on places whose S are not laid out the same
// distance apart but ascend: stack homes only, each place's above the one
// before's; lo..hi every word of them all.
bool AscendingApart(const RegionProgram& program, const RowLanes& lanes, int64_t& lo, int64_t& hi) {
  if (!lanes.ascending || program.frame_lo <= program.frame_hi || !program.globals.empty()) return false;
  lo = 0;
  hi = -1;
  if (program.touch_lo > program.touch_hi) return true;
  if (lanes.s_lo + program.touch_lo < 0 || lanes.s_hi + program.touch_hi > kTop) return false;
  const int64_t width = program.touch_hi - program.touch_lo;
  for (int i = 1; i < lanes.count; ++i) {
    if (int64_t{Signed(lanes.s[i])} - Signed(lanes.s[i - 1]) <= width) return false;
  }
  lo = int64_t{Signed(lanes.s[0])} + program.touch_lo;
  hi = int64_t{Signed(lanes.s[lanes.count - 1])} + program.touch_hi;
  return true;
}

bool RegionProven(const RegionProgram& program, const RowLanes& lanes, const Word* memory, Word control_s,
                  int64_t& lo, int64_t& hi) {
  lo = 0;
  hi = -1;
  if (!(lanes.stack_regular
            ? WindowsApart({program.touch_lo, program.touch_hi, program.frame_lo, program.frame_hi, program.globals},
                           lanes, memory, lo, hi)
            : AscendingApart(program, lanes, lo, hi))) {
    return false;
  }
  if (program.reach_lo <= program.reach_hi &&
      (lanes.s_lo + program.reach_lo < 0 || lanes.s_hi + program.reach_hi > kTop)) {
    return false;
  }
  if (program.reach_b_lo <= program.reach_b_hi &&
      (lanes.b_lo + program.reach_b_lo < 0 || lanes.b_hi + program.reach_b_hi > kTop)) {
    return false;
  }
  if (program.control_lo > program.control_hi || lo > hi) return true;
  const int64_t c = Signed(control_s);
  return c + program.control_hi < lo || c + program.control_lo > hi;
}

}  // namespace pram::fast
