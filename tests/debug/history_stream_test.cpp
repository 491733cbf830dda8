// HISTORY's search hands its writes on span by span, newest first, never
// more than a share at once however large the count; at the count it
// tells how many more writes it saw.
#include <gtest/gtest.h>

#include <algorithm>

#include "debug/history_search.h"
#include "machine/run.h"
#include "support/recording_io.h"

namespace pram {
namespace {

// PROGRAM 1,1,0,5; 5: LOCALVAR 3; LOCALVALUE 3; CONSTANT 1; ADD; SIMPLEASSIGN; GOTO 5:
// word 3 counts up by one every 6 steps.
const std::vector<Word> kCounting = {48, 1, 1, 0, 5, 29, 3, 28, 3, 5, 1, 1, 55, 23, static_cast<Word>(-8)};

TEST(HistoryStream, WritesComeSpanBySpanWithinAShareAndTellWhatIsBeyond) {
  testing::RecordingIo io;
  Machine m(io);
  for (std::size_t i = 0; i < kCounting.size(); ++i) m.WriteCode(static_cast<Word>(i), kCounting[i]);
  History history(m);
  history.Restart("");
  m.p = 0;
  m.run_mode = RunMode::Go;
  RunLimits limits;
  limits.max_steps = 1'200'000;  // 200,000 writes, spans of 2^18 steps (about 43,690 writes)
  history.Run(limits);
  m.Stop();
  const Word last = m.data[3];
  ASSERT_GT(last, 190'000u);

  struct Case {
    std::size_t count;
    std::size_t more;  // 0: none told
  };
  const Case cases[] = {{10, 1}, {50'000, 1}, {last, 0}, {last + 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::size_t handed = 0;
    std::size_t largest = 0;
    Word expected_after = last;
    bool in_order = true;
    const WritesBeyond beyond = StreamLastWrites(history, 3, c.count, [&](std::span<const WordWrite> writes) {
      largest = std::max(largest, writes.size());
      for (const WordWrite& write : writes) {
        in_order = in_order && write.after == expected_after && write.before + 1 == write.after;
        --expected_after;
      }
      handed += writes.size();
    });
    EXPECT_TRUE(in_order);
    EXPECT_EQ(handed, std::min<std::size_t>(c.count, last));
    EXPECT_LE(largest, std::size_t{16384});
    if (c.more == 0) {
      EXPECT_EQ(beyond.more, 0u);
    } else {
      // The rest of the last span searched: more than none, less than a span.
      EXPECT_GT(beyond.more, 0u);
      EXPECT_LT(beyond.more, std::size_t{45'000});
      EXPECT_LT(beyond.since_t, m.t);
    }
    EXPECT_EQ(m.data[3], last);  // back at the present
  }
}

}  // namespace
}  // namespace pram
