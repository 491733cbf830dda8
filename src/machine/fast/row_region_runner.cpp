// The runner of region programs in every SIMD form (see rows.h): the proof
// and the homes gathered at the entry, the blocks' operations with the set
// kept as a mask of the places, and at an exit the homes, every place's S,
// the set, the counting and the control processor's S given back.
#include <algorithm>

#include "machine/fast/row_ops.h"
#include "machine/fast/rows.h"
#include "machine/fast_run.h"
#include "platform/interrupt.h"

namespace pram::fast {

namespace {

// The highest word index in the memory, so range tests against it are inclusive: an address is
// inside when it is at least 0 and at most kTop. It is a signed 64-bit value because the sums
// tested against it are formed as int64_t and may be negative, and an unsigned comparison would
// take such a sum for a very large address.
constexpr int64_t kTop = kMemoryWords - 1;

// A test's failure: on to its stub.
#define PRAM_REGION_FAILED() \
  do {                       \
    op = ops + op->target;   \
    PRAM_LOOP_JUMP();        \
  } while (false)
// Records one assignment of p_ together with the number of places active now, for a set of 0b1011
// an active count of 3. It tests the runner's local accounting flag, which Toggle flips, and not
// the machine's, which is written back only at the exit. The buffer belongs to the run, so entries
// that have not filled it stay there when the program leaves. The entry is written before the
// count is raised and tested, so there must be room for one more whenever this begins.
#define PRAM_REGION_RECORD(p_)                                                                     \
  do {                                                                                             \
    if (accounting) {                                                                              \
      pending.p[pending.count] = (p_);                                                             \
      pending.active[pending.count] = static_cast<uint8_t>(__builtin_popcount(set));              \
      if (++pending.count == PendingAssignments::kCapacity) HandOver(machine.assignment_log, pending); \
    }                                                                                              \
  } while (false)
// The set changed: every place's mask word, and the set's pattern among
// the lists it leaves (ListHistory); for the peaks, the active places'
// highest S - StackBase at the entry.
#define PRAM_REGION_LIVE()                                                              \
  do {                                                                                  \
    for (int i = 0; i < kSpan; ++i) live[i] = Word{0} - ((set >> (i & 31)) & 1);        \
    history.Add(pattern_of(set));                                                       \
    if constexpr (kChecked) {                                                           \
      if (checks->peaks) active_depth = ActiveDepth(entry_depth, set, n);               \
    }                                                                                   \
  } while (false)
// The checks' look at a gather's and a scatter's words (RegionChecks),
// over the active places.
#define PRAM_REGION_CHECKED_GATHER()                                                    \
  do {                                                                                  \
    if constexpr (kChecked) {                                                           \
      if (checks->reads) {                                                              \
        int k_ = 0;                                                                     \
        for (uint32_t bits_ = set; bits_ != 0; bits_ &= bits_ - 1, ++k_) {              \
          const int i_ = __builtin_ctz(bits_);                                          \
          checked_processors[k_] = list[i_];                                            \
          checked_words[k_] = x[i_];                                                    \
        }                                                                               \
        RegionAccesses a_;                                                              \
        a_.count = k_;                                                                  \
        a_.processors = checked_processors;                                             \
        a_.reads[0] = checked_words;                                                    \
        a_.read_rows = 1;                                                               \
        if (!checks->observer->AccessesClear(a_)) PRAM_REGION_FAILED();                 \
      }                                                                                 \
    }                                                                                   \
  } while (false)
// The active places are packed to the front of the checked arrays. With set = 0b1010 the loop
// visits places 1 and 3, so entries 0 and 1 hold list[1] and list[3] with their x and y, and the
// count is 2. The watched test is made in every checked run, the observer is asked only where
// writes are checked. x[i_] indexes watched without a range test, so the active places' addresses
// must have been tested before this. A failure goes to the operation's stub.
#define PRAM_REGION_CHECKED_SCATTER()                                                   \
  do {                                                                                  \
    if constexpr (kChecked) {                                                           \
      int k_ = 0;                                                                       \
      for (uint32_t bits_ = set; bits_ != 0; bits_ &= bits_ - 1, ++k_) {                \
        const int i_ = __builtin_ctz(bits_);                                            \
        if (checks->watched[x[i_]] != 0) PRAM_REGION_FAILED();                          \
        checked_processors[k_] = list[i_];                                              \
        checked_words[k_] = x[i_];                                                      \
        checked_values[k_] = y[i_];                                                     \
      }                                                                                 \
      if (checks->writes) {                                                             \
        RegionAccesses a_;                                                              \
        a_.count = k_;                                                                  \
        a_.processors = checked_processors;                                             \
        a_.writes = checked_words;                                                      \
        a_.values = checked_values;                                                     \
        if (!checks->observer->AccessesClear(a_)) PRAM_REGION_FAILED();                 \
      }                                                                                 \
    }                                                                                   \
  } while (false)
// A transfer that may go backward: the poll and Ctrl-C first.
#define PRAM_REGION_GO()                                                                   \
  do {                                                                                     \
    if (v != kNoExit && (budget <= poll_mark || InterruptRequested())) PRAM_LOOP_OUT(v);   \
    op = ops + op->target;                                                                 \
    PRAM_LOOP_JUMP();                                                                      \
  } while (false)

// The active lists the set's changes leave, as the machine's would be after
// a RebuildActiveList at each change: the list of the last set, and beyond
// its count the entries of the last set with more processors, and so on;
// kept as the sets with fewer processors than every set before them back
// to the last with as many or more.
class ListHistory {
 public:
  // A rebuilt list overwrites as many leading entries as its set has processors, so a later set
  // with at least as many hides an earlier one completely and the earlier one can be dropped.
  // After sets of 8, 3 and 5 processors the stack holds 8 and 5: the 5 covers what the 3 had
  // written, while entries 5 to 7 still come from the 8.
  void Add(Word pattern) {
    // The count decides what is dropped below. An equal count is dropped too, so the counts kept
    // fall strictly from the bottom of the stack to the top. Into depends on that order, and so
    // does the size of the arrays.
    const int count = __builtin_popcount(pattern);
    while (size_ > 0 && counts_[size_ - 1] <= count) --size_;
    // The newest set goes on top whatever its size. An empty set has count 0 and so removes
    // nothing but another empty set; the larger sets under it stay, because their list entries are
    // still what the machine's list would show.
    patterns_[size_] = pattern;
    // Kept beside the pattern so that neither the loop above nor Into has to count the bits again;
    // the two arrays must be changed together.
    counts_[size_] = count;
    // Raised only after both arrays are filled, so that size_ - 1 is the index of the last set
    // from here on.
    size_ += 1;
  }
  // The machine's list after the changes (its entries before them stand
  // where no change reached).
  void Into(Machine& machine) const {
    // With no change of the set recorded, the machine's list, pattern and last index are already
    // right and must not be touched; patterns_[size_ - 1] below would also lie before the array.
    // The runner calls this only where the set at the exit differs from the one at the entry,
    // after its local mask has given every place's S and, where needed, B.
    if (size_ == 0) return;
    // The first list position that no newer set has filled. Positions below it are settled and
    // older sets must leave them alone.
    int from = 0;
    // From the newest set to the oldest, so that the newest takes the front of the list and each
    // older, larger set adds only the tail that reaches beyond it. Going the other way would give
    // the same list but write the shared front entries repeatedly.
    for (int k = size_ - 1; k >= 0; --k) {
      // j is the position in the list, not the processor number: it counts the set bits passed so
      // far, and the processor is the number of the bit itself.
      int j = 0;
      // Clearing the lowest set bit at each step yields the processors in ascending order. The
      // bits of positions already settled are still walked, since the position of a later bit is
      // known only by counting those before it.
      for (Word bits = patterns_[k]; bits != 0 && j < counts_[k]; bits &= bits - 1, ++j) {
        // Take an older set 0b11110000 and a newer 0b00000110. The newer writes processors 1 and 2
        // to positions 0 and 1 and leaves from at 2. The older then passes over its processors 4
        // and 5 and writes 6 and 7 to positions 2 and 3, so the list reads 1, 2, 6, 7.
        if (j >= from) machine.active_list[static_cast<std::size_t>(j)] = static_cast<int8_t>(__builtin_ctz(bits));
      }
      // The counts grow from the top of the stack downwards, so this only ever moves forward and
      // the next set always has at least one entry to add.
      from = counts_[k];
    }
    // Only the last set is the active one; the older sets matter just for the entries they left
    // beyond its count.
    machine.active_pattern = patterns_[size_ - 1];
    // The index of the last active entry, not a count: 3 processors give 2, and an empty set gives
    // -1, which is why the value has to stay signed.
    machine.active_last = static_cast<int16_t>(counts_[size_ - 1] - 1);
  }

 private:
  // The counts kept are all different and lie between 0 and kElementalCount, so at most
  // kElementalCount + 1 sets can be on the stack at once. That is why Add needs no test for a full
  // array, however many changes a run makes. The bound holds only while a pattern has no more than
  // kElementalCount bits set.
  Word patterns_[kElementalCount + 1] = {};
  // counts_[k] is the number of bits in patterns_[k]; among the first size_ entries it falls
  // strictly as k grows.
  int counts_[kElementalCount + 1] = {};
  // The number of entries in use. What lies at or above it is left from dropped sets and must not
  // be read.
  int size_ = 0;
};

// The highest of the active places' S - StackBase at the program's entry
// (INT64_MIN where none is active).
inline int64_t ActiveDepth(const int64_t* entry_depth, uint32_t set, int n) {
  // INT64_MIN stands for no active place and must be tested for before anything is added to the
  // result. Enter does so: adding a negative depth to it would overflow, and with an empty set
  // there is no active place whose depth could raise the peak.
  int64_t depth = INT64_MIN;
  // Only the first n places have an entry depth; the runner fills entry_depth for i below the
  // count of the lanes and leaves the rest unset, so the loop must not run on to the full width of
  // a row.
  for (int i = 0; i < n; ++i) {
    // Entry depths, not present ones: the active places have all moved by the same distance since
    // the entry, so the highest one stays the highest while the set is unchanged. With depths 4, 9
    // and 6 and set 0b101 the result is 6. Enter adds the block's own depth to it, which saves a
    // pass over the places at each block.
    if (((set >> i) & 1) != 0) depth = std::max(depth, entry_depth[i]);
  }
  // Stays INT64_MIN when no bit of the set fell below n.
  return depth;
}

// The homes back into the memory at an exit, each home a row over the
// places.
inline void StoreHomes(const RegionProgram& program, const RowLanes& lanes, Word* m, const Row* rows) {
  // The S at the program's entry. The homes' offsets are counted from it, however far the stacks
  // have moved since, so the distance at the exit must not be added here. The runner sets the
  // processors' new S from the same lanes after this has returned.
  const Word* const s = lanes.s;
  // Where the S lie stride apart, one first address and the stride reach a home's word in each
  // place. A program with frame homes gets here only with lanes.regular proven by WindowsApart, so
  // the same stride serves B as well as S.
  if (lanes.stack_regular) {
    // Each home is written for all the places, active or not, since no mask is passed. The lanes
    // of a place that became inactive must therefore still hold the values its words are to have;
    // an operation that overwrote them would spoil that place's memory here.
    for (const RowLoop::Home& h : program.homes) {
      // The offset is a Word that may stand for a negative distance, so both parts are made signed
      // and added in 64 bits. With S at 100 and an offset of -2 the first address is 98, and a
      // stride of 50 puts the next place's word at 148. Added as unsigned words the sum would
      // depend on wrapping round.
      const int64_t first = int64_t{Signed(h.frame ? lanes.b[0] : s[0])} + Signed(h.offset);
      // The stride may be negative here: WindowsApart compares only its absolute size with the
      // width of a place's words, and the first address is that of place 0, not the lowest one.
      StoreStrided(m, first, lanes.stride, rows[h.row].data(), lanes.count);
    }
  } else {
    // With S at uneven distances each address comes from the place's own S. Frame homes need no
    // case here, because AscendingApart, the only proof that admits such lanes, turns down a
    // program that has them.
    for (const RowLoop::Home& h : program.homes) StoreIndexed(m, s, h.offset, rows[h.row].data(), lanes.count);
  }
}
#if PRAM_ROWS_X86
// The same, a place's stack homes of a group (RegionProgram::HomeGroup)
// stored as one vector of its words (eight rows turned into eight places'
// vectors), where the places' S lie stride apart and no two places' homes
// meet (every home's word is its own, so the order of the stores does not
// matter), and every word of the group lies in the memory. The frame homes
// follow, as StoreHomes stores them.
__attribute__((target("avx2"))) inline void StoreHomesAvx2(const RegionProgram& program, const RowLanes& lanes,
                                                          Word* m, const Row* rows) {
  // The number of places, which need not be a multiple of 8; the vector loop below handles a last
  // part block.
  const int n = lanes.count;
  // The vector path needs S that rise by more than the width of a place's stack homes. With homes
  // at offsets 1 to 6 the width is 5: a stride of 5 would put one place's word 6 on the next
  // place's word 1, a stride of 6 keeps them apart. The test also sends a negative stride to
  // StoreHomes, since low and high below take place 0 for the lowest. Fewer than four places would
  // leave more than half of each block of eight unused.
  if (!lanes.stack_regular || n < 4 || lanes.stride <= program.touch_hi - program.touch_lo) {
    // StoreHomes writes stack and frame homes alike, so nothing is left to do after it; going on
    // to the frame loop at the end would only store those again.
    StoreHomes(program, lanes, m, rows);
    return;
  }
  // As in StoreHomes, the S at the entry, which the groups' offsets are counted from.
  const Word* const s = lanes.s;
  // The lowest and the highest S, which holds only because the stride is known to be positive
  // wherever there are stack homes. Testing these two against the ends of the memory covers the
  // places between them.
  const int64_t low = Signed(s[0]), high = Signed(s[n - 1]);
  // A group covers the eight words from its offset on, and bit k of homes says whether word offset
  // + k is a home. The groups are built from the stack homes in ascending order and do not
  // overlap, so each stack home is stored once.
  for (const RegionProgram::HomeGroup& g : program.home_groups) {
    // Signed, as a home may lie below the S of the entry.
    const int64_t o = Signed(g.offset);
    // A single home gains nothing from turning rows into places. The range tests are needed
    // because the proof covers the homes only, not the whole eight words: a group at offset 3 with
    // homes 3 and 4 is proven up to S + 4, while its vector spans up to S + 10. Near either end of
    // the memory such a group is stored row by row.
    if (__builtin_popcount(g.homes) < 2 || low + o < 0 || high + o + 7 > kTop) {
      // The way of StoreHomes, for this group alone: one strided store for each home, over all the
      // places.
      for (int k = 0; k < 8; ++k) {
        // The bit must be tested, because rows[k] is filled for a missing home too, with the row
        // of the group's first home. Without the test that home's values would be written to words
        // that are no home of the program.
        if (((g.homes >> k) & 1) != 0) StoreStrided(m, low + o + k, lanes.stride, rows[g.rows[k]].data(), n);
      }
      // The next group is judged anew; one group close to the end of the memory does not keep the
      // others from the vector path.
      continue;
    }
    // Lane k holds the value 1 << k, so lane k of the mask below answers for word offset + k.
    const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    // Each lane keeps its own bit of homes and compares it with that bit, giving all ones where
    // the home exists and zero elsewhere. For homes = 0b101 lanes 0 and 2 are ones. The masked
    // store looks at the top bit of each lane, so a plain nonzero value such as 4 would not do.
    const __m256i mask = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(g.homes), bits), bits);
    // Eight places at a time. The loads take eight lanes even when fewer places are left, so a row
    // must have room up to n rounded up to a multiple of 8: with n = 10 the second round reads
    // lanes 8 to 15 and uses two of them.
    for (int j = 0; j < n; j += 8) {
// Loads lanes j to j + 7 of the row for word k of the group. A missing home's entry names the
// first home's row, so the index is valid for each k without a branch; the mask drops those values
// at the store. The load asks for no alignment.
#define PRAM_HOME_ROW(k) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[g.rows[k]].data() + j))
      // Before the turn a vector holds one word of eight places; after it, one place's eight
      // words. The three steps that follow exchange single words, pairs and then halves, and their
      // order and pairing must match the order of place[] below.
      const __m256i a0 = PRAM_HOME_ROW(0), a1 = PRAM_HOME_ROW(1), a2 = PRAM_HOME_ROW(2), a3 = PRAM_HOME_ROW(3);
      // Rows 4 to 7 go through the same steps apart from rows 0 to 3 and meet them only in the
      // last one, where the halves are joined.
      const __m256i a4 = PRAM_HOME_ROW(4), a5 = PRAM_HOME_ROW(5), a6 = PRAM_HOME_ROW(6), a7 = PRAM_HOME_ROW(7);
#undef PRAM_HOME_ROW
      // Interleaves neighbouring rows within each 128-bit half. t0 becomes a0[0], a1[0], a0[1],
      // a1[1] in its low half and the same for lanes 4 and 5 in its high half; t1 holds lanes 2,
      // 3, 6 and 7.
      const __m256i t0 = _mm256_unpacklo_epi32(a0, a1), t1 = _mm256_unpackhi_epi32(a0, a1);
      // Rows 2 and 3 in the same way, so that t2 and t3 match t0 and t1 lane for lane.
      const __m256i t2 = _mm256_unpacklo_epi32(a2, a3), t3 = _mm256_unpackhi_epi32(a2, a3);
      // Rows 4 and 5, to be paired with rows 6 and 7.
      const __m256i t4 = _mm256_unpacklo_epi32(a4, a5), t5 = _mm256_unpackhi_epi32(a4, a5);
      // Rows 6 and 7, the last pair.
      const __m256i t6 = _mm256_unpacklo_epi32(a6, a7), t7 = _mm256_unpackhi_epi32(a6, a7);
      // Joins the pairs into runs of four words. u0 holds words 0 to 3 of place 0 in its low half
      // and of place 4 in its high half; u1 holds the same for places 1 and 5.
      const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
      // u2 serves places 2 and 6, u3 places 3 and 7. In general uk holds places k and k + 4,
      // because the unpack instructions never cross from one half of a vector to the other.
      const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
      // Words 4 to 7 for places 0 and 4, then 1 and 5. Joining u0 with u4 by 0x20 takes both low
      // halves, which is place 0 complete; 0x31 takes both high halves, which is place 4.
      const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
      // Words 4 to 7 for places 2 and 6, then 3 and 7.
      const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
      // Place j + p's words: its lane of every row.
      const __m256i place[8] = {
          _mm256_permute2x128_si256(u0, u4, 0x20), _mm256_permute2x128_si256(u1, u5, 0x20),
          _mm256_permute2x128_si256(u2, u6, 0x20), _mm256_permute2x128_si256(u3, u7, 0x20),
          _mm256_permute2x128_si256(u0, u4, 0x31), _mm256_permute2x128_si256(u1, u5, 0x31),
          _mm256_permute2x128_si256(u2, u6, 0x31), _mm256_permute2x128_si256(u3, u7, 0x31)};
      // The places left in this round, so that the lanes read beyond n are never stored: for n =
      // 10 and j = 8 it is 2. s[j + p] is then also read only for places that exist.
      const int places = std::min(8, n - j);
      // One store for each place, in place of one pass over the places for each home.
      for (int p = 0; p < places; ++p) {
        // Writes only the words whose mask lane is set. A word between two homes keeps what the
        // memory holds, which matters because the program has no row for it and the vector carries
        // another home's value in that lane. The address is formed signed in 64 bits, as the
        // offset may be negative.
        _mm256_maskstore_epi32(reinterpret_cast<int*>(m + (int64_t{Signed(s[j + p])} + o)), mask, place[p]);
      }
    }
  }
  // The groups are made from stack homes alone, so the frame homes still have to be written from
  // the full list of homes.
  for (const RowLoop::Home& h : program.homes) {
    // The stack homes in the list are passed over, since the groups have stored them already.
    // Frame homes count from B at the entry, and the stride of S holds for B too because
    // WindowsApart asks for lanes.regular whenever a program has frame words.
    if (h.frame) StoreStrided(m, int64_t{Signed(lanes.b[0])} + Signed(h.offset), lanes.stride, rows[h.row].data(), n);
  }
}
#endif

// Under checks (kChecked, run.checks set): no watched word among the
// homes and the control stack words the program takes, and no global read
// by more than one processor where reads are checked, or it is declined.
#define PRAM_REGION_RUNNER(name, attributes, computations, vector, signed_vector, words)                 \
  template <std::size_t kVectors, bool kChecked>                                                  \
  attributes void name##Body(const RegionProgram& program, const RowLanes& lanes, Machine& machine, \
                             Row* rows, RegionRun& run) {                                         \
    PRAM_ROWS_SPAN(vector, signed_vector)                                                         \
    PRAM_LOOP_TABLE                                                                               \
    const int n = lanes.count;                                                                    \
    const Word* const s = lanes.s;                                                                \
    const Word* const b = lanes.b;                                                                \
    const int8_t* const list = run.list;                                                          \
    Word* const m = machine.data.data();                                                          \
    ProcessorRecord& control = machine.Proc(kControl);                                            \
    int64_t window_lo = 0, window_hi = -1;                                                        \
    if (!RegionProven(program, lanes, m, control.s, window_lo, window_hi)) return;                \
    [[maybe_unused]] RegionChecks* const checks = run.checks;                                     \
    [[maybe_unused]] int8_t checked_processors[kLanes];                                           \
    [[maybe_unused]] Word checked_words[kLanes];                                                  \
    [[maybe_unused]] Word checked_values[kLanes];                                                 \
    [[maybe_unused]] int64_t entry_depth[kLanes];                                                 \
    [[maybe_unused]] int64_t active_depth = INT64_MIN;                                            \
    if constexpr (kChecked) {                                                                     \
      const auto watch_free = [&](int64_t lo, int64_t hi) {                                       \
        return WatchFree(checks->watched_below, lo, hi);                                          \
      };                                                                                          \
      if (!watch_free(window_lo, window_hi)) return;                                              \
      const int64_t c = Signed(control.s);                                                        \
      if (program.control_lo <= program.control_hi &&                                             \
          !watch_free(c + program.control_lo, c + program.control_hi)) {                          \
        return;                                                                                   \
      }                                                                                           \
      if (checks->reads && !program.globals.empty() && n > 1) return;                             \
      if (checks->peaks) {                                                                        \
        for (int i = 0; i < n; ++i) entry_depth[i] = Signed(s[i] - machine.Proc(list[i]).stack_base); \
        active_depth = ActiveDepth(entry_depth, n == kLanes ? ~uint32_t{0} : (uint32_t{1} << n) - 1, n); \
      }                                                                                           \
    }                                                                                             \
    /* Gathers and scatters keep out of window_from .. window_from + window_width. */            \
    const Word window_from = window_lo <= window_hi ? static_cast<Word>(window_lo) : Word{kMemoryWords}; \
    const Word window_width = window_lo <= window_hi ? static_cast<Word>(window_hi - window_lo) : 0; \
    if (program.names >= 0) {                                                                     \
      /* A processor named as the control processor: its PUSHNAME reports. */                    \
      Word* const names = rows[program.names].data();                                            \
      const ProcessorRecord* const records = &machine.Proc(0);                                    \
      Word control_named = 0;                                                                     \
      for (int i = 0; i < n; ++i) {                                                               \
        names[i] = records[list[i]].n;                                                            \
        control_named |= Word{names[i] == ~Word{0}};                                              \
      }                                                                                           \
      if (control_named != 0) return;                                                             \
    }                                                                                             \
    /* The places' S (and B where there are frame homes) lie stride apart, */                    \
    /* or (stack homes only) ascend. */                                                           \
    if (lanes.stack_regular) {                                                                    \
      for (const RowLoop::Home& h : program.homes) {                                              \
        const int64_t first = int64_t{Signed(h.frame ? b[0] : s[0])} + Signed(h.offset);          \
        LoadStrided##words(rows[h.row].data(), m, first, lanes.stride, n);                        \
      }                                                                                           \
    } else {                                                                                      \
      for (const RowLoop::Home& h : program.homes) LoadIndexed##words(rows[h.row].data(), m, s, h.offset, n); \
    }                                                                                             \
    /* The set as a mask of the places; its pattern, where the places are */                     \
    /* processors first.. in order, is the mask shifted by first. */                             \
    const uint32_t entry_set = n == kLanes ? ~uint32_t{0} : (uint32_t{1} << n) - 1;               \
    uint32_t set = entry_set;                                                                     \
    const Word entry_pattern = machine.active_pattern;                                            \
    const int first = list[0];                                                                    \
    const bool in_order = (entry_pattern >> first) == entry_set;                                  \
    const auto pattern_of = [&](uint32_t places) {                                                \
      if (in_order) return static_cast<Word>(places) << first;                                    \
      Word pattern = 0;                                                                           \
      for (int i = 0; i < n; ++i) pattern |= static_cast<Word>((places >> i) & 1) << list[i];     \
      return pattern;                                                                             \
    };                                                                                            \
    const auto places_of = [&](Word pattern) {                                                    \
      if (in_order) return static_cast<uint32_t>(pattern >> first);                               \
      uint32_t places = 0;                                                                        \
      for (int i = 0; i < n; ++i) places |= static_cast<uint32_t>((pattern >> list[i]) & 1) << i; \
      return places;                                                                              \
    };                                                                                            \
    alignas(32) Word live[kLanes];                                                                \
    for (int i = 0; i < kSpan; ++i) live[i] = Word{0} - ((set >> (i & 31)) & 1);                  \
    ListHistory history;                                                                          \
    /* Each place's homes, for an address inside window_from..: from */                          \
    /* starts[i] on, home_width words, the starts ascending (made when first */                  \
    /* needed; none where they would not ascend). */                                              \
    int64_t starts[kLanes];                                                                       \
    int64_t home_width = -2;                                                                      \
    const auto make_starts = [&] {                                                                \
      home_width = -1;                                                                            \
      if (window_lo > window_hi || (lanes.stack_regular && lanes.stride <= 0 && n > 1)) return;   \
      home_width = lanes.stack_regular ? window_hi - window_lo - int64_t{n - 1} * (n > 1 ? lanes.stride : 0) \
                                       : program.touch_hi - program.touch_lo;                     \
      for (int i = 0; i < n; ++i) {                                                               \
        starts[i] = lanes.stack_regular ? window_lo + int64_t{i} * lanes.stride                   \
                                        : int64_t{Signed(s[i])} + program.touch_lo;               \
      }                                                                                           \
    };                                                                                            \
    /* Every active place's address in the memory and outside every homes. */                    \
    const auto outside_homes = [&](const Word* at) {                                              \
      if (home_width == -2) make_starts();                                                        \
      if (home_width < 0) return false;                                                           \
      for (int i = 0; i < n; ++i) {                                                               \
        if (live[i] == 0) continue;                                                               \
        const int64_t a = at[i];                                                                  \
        if (a >= kMemoryWords) return false;                                                      \
        if (a < starts[0]) continue;                                                              \
        int low = 0, high = n - 1;                                                                \
        while (low < high) {                                                                      \
          const int mid = (low + high + 1) / 2;                                                   \
          if (starts[mid] <= a) low = mid; else high = mid - 1;                                   \
        }                                                                                         \
        if (a - starts[low] <= home_width) return false;                                          \
      }                                                                                           \
      return true;                                                                                \
    };                                                                                            \
    int64_t control_s = Signed(control.s);                                                        \
    const int64_t push_lo = std::max<int64_t>(0, machine.control_stack_low);                      \
    const int64_t push_hi = std::min<int64_t>(kTop, machine.control_stack_high);                  \
    const int64_t pop_lo = std::max<int64_t>(0, int64_t{machine.control_stack_low} + 1);          \
    const int64_t pop_hi = std::min<int64_t>(kTop, int64_t{machine.control_stack_high} + 1);      \
    bool accounting = machine.accounting;                                                         \
    uint64_t budget = run.budget;                                                                 \
    const uint64_t poll_mark = run.poll_mark;                                                     \
    PendingAssignments& pending = *run.pending;                                                   \
    const Slot* const slots = run.slots;                                                          \
    const BoundRegionOp* const ops = program.Bound(rows);                                         \
    /* The first block was entered by the fast loop. */                                          \
    const BoundRegionOp* op = ops + 1;                                                            \
    Word out = 0;                                                                                 \
    Word* d = nullptr;                                                                            \
    const Word* x = nullptr;                                                                      \
    const Word* y = nullptr;                                                                      \
    Word v = 0;                                                                                   \
    PRAM_LOOP_JUMP();                                                                             \
    PRAM_LOOP_SWITCH                                                                              \
    computations(PRAM_LOOP_HANDLER, PRAM_LOOP_END)                                                \
    PRAM_REGION_COMPUTATIONS(PRAM_LOOP_HANDLER, PRAM_LOOP_END, PRAM_REGION_FAILED, PRAM_REGION_RECORD, \
                             GatherWords##words, PRAM_REGION_CHECKED_GATHER, PRAM_REGION_CHECKED_SCATTER) \
    PRAM_LOOP_HANDLER(GatherAt)                                                                   \
    for (int i = 0; i < n; ++i) d[i] = m[x[i] + v];                                               \
    PRAM_LOOP_NEXT();                                                                             \
    PRAM_LOOP_HANDLER(Enter) {                                                                    \
      const Slot& block = slots[op->imm2];                                                        \
      if ((v != 0 && set == 0) || block.steps > budget) PRAM_LOOP_OUT(op->target);                \
      budget -= block.steps;                                                                      \
      block.entries += 1;                                                                         \
      if constexpr (kChecked) {                                                                   \
        if (checks->peaks) {                                                                      \
          /* Entered after a step: its state counts too. */                                      \
          const Word depth = program.exits[op->target].depth;                                     \
          checks->peak_s_before = checks->peak_s;                                                 \
          checks->peak_d_before = checks->peak_d;                                                 \
          checks->block_at = &block;                                                              \
          checks->block_depth = depth;                                                            \
          const int64_t high = std::max<int64_t>(checks->spans[op->imm2].after_hi, 0);            \
          if (active_depth != INT64_MIN) {                                                        \
            checks->peak_d = std::max(checks->peak_d, active_depth + Signed(depth) + high);       \
          }                                                                                       \
          checks->peak_s = std::max(checks->peak_s, control_s);                                   \
        }                                                                                         \
      }                                                                                           \
      if (accounting && block.assigns != 0) {                                                     \
        machine.par_time += block.assigns;                                                        \
        machine.seq_time += uint64_t{block.assigns} * static_cast<uint64_t>(__builtin_popcount(set)); \
      }                                                                                           \
      PRAM_LOOP_NEXT();                                                                           \
    }                                                                                             \
    PRAM_LOOP_HANDLER(Jump)                                                                       \
    PRAM_REGION_GO();                                                                             \
    PRAM_LOOP_HANDLER(JumpIfEmpty)                                                                \
    if (set == 0) PRAM_REGION_GO();                                                               \
    PRAM_LOOP_NEXT();                                                                             \
    PRAM_LOOP_HANDLER(JumpIfNotEmpty)                                                             \
    if (set != 0) PRAM_REGION_GO();                                                               \
    PRAM_LOOP_NEXT();                                                                             \
    PRAM_LOOP_HANDLER(SetPush) {                                                                  \
      const int64_t c = control_s + 1;                                                            \
      if (c < push_lo || c > push_hi) PRAM_LOOP_OUT(op->target);                                  \
      m[c] = pattern_of(set);                                                                     \
      control_s = c;                                                                              \
      PRAM_LOOP_NEXT();                                                                           \
    }                                                                                             \
    PRAM_LOOP_HANDLER(SetPop) {                                                                   \
      const int64_t c = control_s;                                                                \
      if (c < pop_lo || c > pop_hi || (m[c] & ~entry_pattern) != 0) PRAM_LOOP_OUT(op->target);    \
      set = places_of(m[c]);                                                                      \
      control_s = c - 1;                                                                          \
      PRAM_REGION_LIVE();                                                                         \
      PRAM_LOOP_NEXT();                                                                           \
    }                                                                                             \
    PRAM_LOOP_HANDLER(SetComplement) {                                                            \
      const int64_t c = control_s;                                                                \
      if (c < 0 || c > kTop) PRAM_LOOP_OUT(op->target);                                           \
      const Word pattern = pattern_of(set) ^ m[c];                                                \
      if ((pattern & ~entry_pattern) != 0) PRAM_LOOP_OUT(op->target);                             \
      set = places_of(pattern);                                                                   \
      PRAM_REGION_LIVE();                                                                         \
      PRAM_LOOP_NEXT();                                                                           \
    }                                                                                             \
    PRAM_LOOP_HANDLER(SetCopyTops) {                                                              \
      /* Every active place's top 0 or 1: the set keeps those with 1. */                         \
      Word other = 0;                                                                             \
      Word ones = 0;                                                                              \
      for (int i = 0; i < kSpan; ++i) {                                                           \
        other |= x[i] & ~Word{1} & live[i];                                                       \
        ones |= (x[i] & live[i] & 1) << (i & 31);                                                 \
      }                                                                                           \
      if (other != 0) PRAM_LOOP_OUT(op->target);                                                  \
      set &= static_cast<uint32_t>(ones);                                                         \
      PRAM_REGION_LIVE();                                                                         \
      PRAM_LOOP_NEXT();                                                                           \
    }                                                                                             \
    PRAM_LOOP_HANDLER(Whole)                                                                      \
    if (set != entry_set) PRAM_LOOP_OUT(op->target);                                              \
    PRAM_LOOP_NEXT();                                                                             \
    PRAM_LOOP_HANDLER(LinkCheck) {                                                                \
      Word other = 0;                                                                             \
      for (int i = 0; i < n; ++i) other |= x[i] ^ b[i];                                           \
      if (set != entry_set || other != 0) PRAM_LOOP_OUT(op->target);                              \
      PRAM_LOOP_NEXT();                                                                           \
    }                                                                                             \
    PRAM_LOOP_HANDLER(Toggle)                                                                     \
    accounting = !accounting;                                                                     \
    PRAM_LOOP_NEXT();                                                                             \
    PRAM_LOOP_HANDLER(Assign)                                                                     \
    PRAM_REGION_RECORD(v);                                                                        \
    PRAM_LOOP_NEXT();                                                                             \
    PRAM_LOOP_HANDLER(Out)                                                                        \
    PRAM_LOOP_OUT(v);                                                                             \
    /* Never in a region program. */                                                             \
    L_GatherFrame:                                                                                \
    L_GatherStack:                                                                                \
    L_StoreStack:                                                                                 \
    L_StoreFrame:                                                                                 \
    L_PushPattern:                                                                                \
    L_PopPattern:                                                                                 \
    L_CopyTops:                                                                                   \
    L_Back:                                                                                       \
    PRAM_LOOP_NEXT();                                                                             \
  leave : {                                                                                       \
    const RegionExit& exit = program.exits[out];                                                  \
    if constexpr (kChecked) checks->exit_depth = exit.depth;                                      \
    control.s = static_cast<Word>(control_s);                                                     \
    StoreHomes##words(program, lanes, m, rows);                                                   \
    machine.accounting = accounting;                                                              \
    run.budget = budget;                                                                          \
    run.end = exit.kind == RegionExit::Enter      ? RegionRun::Enter                              \
              : exit.kind == RegionExit::Backward ? RegionRun::Backward                           \
                                                  : RegionRun::Dispatch;                          \
    run.resume = exit.slot;                                                                       \
    if (set == entry_set && !exit.shifted) {                                                      \
      /* The set and the frames as they were, every S moved alike. */                             \
      run.kept = true;                                                                            \
      run.moved = exit.depth;                                                                     \
      return;                                                                                     \
    }                                                                                             \
    for (int i = 0; i < n; ++i) {                                                                 \
      ProcessorRecord& r = machine.Proc(list[i]);                                                 \
      const bool active = !exit.narrowed || ((set >> i) & 1) != 0;                                \
      r.s = s[i] + (active ? exit.depth : exit.frozen);                                           \
      if (exit.shifted) r.b = s[i] + exit.base;                                                   \
    }                                                                                             \
    if (set != entry_set) history.Into(machine);                                                  \
  }                                                                                               \
  }                                                                                               \
  template <std::size_t kVectors>                                                                 \
  attributes void name##Over(const RegionProgram& program, const RowLanes& lanes, Machine& machine, \
                             Row* rows, RegionRun& run) {                                         \
    name##Body<kVectors, false>(program, lanes, machine, rows, run);                              \
  }                                                                                               \
  template <std::size_t kVectors>                                                                 \
  attributes void name##Checked(const RegionProgram& program, const RowLanes& lanes, Machine& machine, \
                                Row* rows, RegionRun& run) {                                      \
    name##Body<kVectors, true>(program, lanes, machine, rows, run);                               \
  }                                                                                               \
  attributes void name(const RegionProgram& program, const RowLanes& lanes, Machine& machine, Row* rows, \
                       RegionRun& run) {                                                          \
    if (run.checks != nullptr) {                                                                  \
      PRAM_ROWS_BY_VECTORS(name##Checked, vector, (program, lanes, machine, rows, run))           \
    }                                                                                             \
    PRAM_ROWS_BY_VECTORS(name##Over, vector, (program, lanes, machine, rows, run))                \
  }

// Each use of the macro makes a set of functions for one SIMD form: a body compiled with and
// without checks, and an entry function that picks between them by whether run.checks is set. The
// body returns without touching run.end or the homes when its proof or its tests at the entry
// fail, so the caller must be able to tell that nothing ran. The empty last argument selects the
// plain helpers such as LoadStrided and StoreHomes, where Avx2 selects those with that suffix.
PRAM_REGION_RUNNER(RegionBaseline, , PRAM_ROW_VECTOR_COMPUTATIONS, Vector4, SignedVector4, )
PRAM_REGION_RUNNER(RegionScalar, PRAM_ROWS_SCALAR, PRAM_ROW_COMPUTATIONS, Vector4, SignedVector4, )
#if PRAM_ROWS_X86
PRAM_REGION_RUNNER(RegionAvx2, __attribute__((target("avx2"))), PRAM_ROW_VECTOR_COMPUTATIONS, Vector8,
                   SignedVector8, Avx2)
#endif

#undef PRAM_REGION_RUNNER
#undef PRAM_REGION_FAILED
#undef PRAM_REGION_RECORD
#undef PRAM_REGION_LIVE
#undef PRAM_REGION_GO
#undef PRAM_REGION_CHECKED_GATHER
#undef PRAM_REGION_CHECKED_SCATTER

}  // namespace

// The forms' entry functions share one signature, so the choice can be made once and kept as a
// pointer. The choice follows the form given and does not ask what the processor supports: the
// caller must pass Avx2 only where those instructions can run.
RegionRunner RegionRunnerFor(RowForm form) {
  switch (form) {
    // No runner at all, so the result has to be tested for null before it is called.
    case RowForm::Off: return nullptr;
    // The same body with the computations of PRAM_ROW_COMPUTATIONS in place of the vector ones.
    case RowForm::Scalar: return &RegionScalar;
#if PRAM_ROWS_X86
    // Present only where the AVX2 runner is compiled. Elsewhere this form falls to the default and
    // gets the baseline runner, not null.
    case RowForm::Avx2: return &RegionAvx2;
#endif
    // Any other form gets the baseline runner, which is built without a target attribute and so
    // needs nothing beyond what the rest of the program is compiled for.
    default: return &RegionBaseline;
  }
}

}  // namespace pram::fast
