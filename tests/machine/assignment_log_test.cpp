// The assignment log: exact per-width counts and p-processor times, and a
// series that stays bounded by merging neighbours into buckets.
#include "machine/assignment_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace pram {
namespace {

TEST(AssignmentLog, TimesOnPProcessorsSumTheCeilingOfEachStep) {
  struct Case {
    std::vector<int> actives;
    std::vector<std::pair<int, uint64_t>> times;  // p, expected time
  };
  const Case cases[] = {
      {{}, {{1, 0}, {32, 0}}},
      {{1, 1, 1}, {{1, 3}, {2, 3}, {32, 3}}},
      {{32}, {{1, 32}, {2, 16}, {4, 8}, {5, 7}, {32, 1}}},
      {{16, 8, 4, 2, 1}, {{1, 31}, {2, 16}, {4, 9}, {8, 6}, {16, 5}}},
      {{0, 3, 31}, {{1, 34}, {2, 18}, {4, 9}, {16, 3}}},
  };
  for (const Case& c : cases) {
    AssignmentLog log;
    uint64_t work = 0;
    for (int a : c.actives) {
      log.Record(10, a);
      work += static_cast<uint64_t>(a);
    }
    EXPECT_EQ(log.Steps(), c.actives.size());
    EXPECT_EQ(log.Work(), work);
    for (auto [p, time] : c.times) EXPECT_EQ(log.TimeOn(p), time) << "p = " << p;
  }
}

TEST(AssignmentLog, AFullSeriesMergesNeighboursAndKeepsEveryStep) {
  constexpr uint64_t kCapacity = AssignmentLog::kSeriesCapacity;
  struct Case {
    uint64_t steps;
    uint64_t stride;
    std::size_t entries;
  };
  const Case cases[] = {
      {kCapacity, 1, kCapacity},
      {kCapacity + 1, 2, kCapacity / 2 + 1},       // the odd step waits in a half bucket
      {2 * kCapacity, 2, kCapacity},
      {2 * kCapacity + 3, 4, kCapacity / 2 + 1},
      {5 * kCapacity, 8, kCapacity * 5 / 8},
  };
  for (const Case& c : cases) {
    AssignmentLog log;
    for (uint64_t i = 0; i < c.steps; ++i) log.Record(static_cast<uint32_t>(i), static_cast<int>(i % 33));
    SCOPED_TRACE(c.steps);
    EXPECT_EQ(log.Stride(), c.stride);
    const auto series = log.Series();
    ASSERT_EQ(series.size(), c.entries);
    uint64_t steps = 0, work = 0;
    for (std::size_t i = 0; i < series.size(); ++i) {
      const auto& e = series[i];
      // Each bucket starts at the P of its first step and holds stride steps,
      // the last one possibly fewer.
      EXPECT_EQ(e.p, i * c.stride);
      if (i + 1 < series.size()) {
        EXPECT_EQ(e.steps, c.stride);
      }
      EXPECT_LE(e.active_min, e.active_max);
      EXPECT_GE(e.active_sum, e.active_min * e.steps);
      EXPECT_LE(e.active_sum, e.active_max * e.steps);
      steps += e.steps;
      work += e.active_sum;
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(work, log.Work());
    log.Reset();
    EXPECT_EQ(log.Steps(), 0u);
    EXPECT_EQ(log.Stride(), 1u);
    EXPECT_TRUE(log.Series().empty());
  }
}

// Steps handed over in batches of any size leave the log exactly as one
// Record per step: counts, stride and every entry of the series, across
// the first fill and several merges, with the batch ends falling anywhere
// in a bucket and batches of one width or of several.
TEST(AssignmentLog, BatchesLeaveTheLogAsSingleRecordsDo) {
  constexpr std::size_t kSteps = 9 * AssignmentLog::kSeriesCapacity + 13;
  std::mt19937 random(11);
  std::vector<uint32_t> p(kSteps);
  std::vector<uint8_t> active(kSteps);
  // Stretches of one width (long enough for whole batches of it) between
  // stretches of mixed widths, so batches and buckets hold either or both.
  for (std::size_t i = 0; i < kSteps;) {
    const bool steady = random() % 2 == 0;
    const auto width = static_cast<uint8_t>(random() % 33);
    for (std::size_t end = std::min(kSteps, i + 1 + random() % (steady ? 2000 : 40)); i < end; ++i) {
      p[i] = static_cast<uint32_t>(random() % 8191);
      active[i] = steady ? width : static_cast<uint8_t>(random() % 33);
    }
  }
  for (std::size_t largest : {std::size_t{1}, std::size_t{7}, std::size_t{256}, kSteps}) {
    SCOPED_TRACE(largest);
    AssignmentLog single, batched;
    std::size_t done = 0;
    while (done < kSteps) {
      const std::size_t n = std::min(kSteps - done, 1 + random() % largest);
      for (std::size_t i = done; i < done + n; ++i) single.Record(p[i], active[i]);
      batched.RecordMany(p.data() + done, active.data() + done, n);
      done += n;
      ASSERT_EQ(batched.Stride(), single.Stride());
    }
    batched.RecordMany(p.data(), active.data(), 0);
    for (int w = 0; w <= AssignmentLog::kMaxActive; ++w) EXPECT_EQ(batched.StepsWith(w), single.StepsWith(w));
    const auto want = single.Series();
    const auto got = batched.Series();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].steps, want[i].steps);
      EXPECT_EQ(got[i].active_sum, want[i].active_sum);
      EXPECT_EQ(got[i].p, want[i].p);
      EXPECT_EQ(got[i].active_min, want[i].active_min);
      EXPECT_EQ(got[i].active_max, want[i].active_max);
    }
  }
}

}  // namespace
// A loop's turns handed over as repeats of the turn's steps, between
// single records of other widths: the log ends as after a record each.
TEST(AssignmentLog, RepeatsLeaveTheLogAsSingleRecordsDo) {
  std::mt19937 random(12);
  struct Repeat {
    std::size_t n;
    uint64_t times;
  };
  // Few and many turns of short and long turns, into the series' first
  // entries, across its filling and into buckets of many steps.
  const std::vector<Repeat> repeats = {{1, 3},    {2, 5},     {3, 4000}, {1, 0},     {5, 1},
                                       {2, 9000}, {7, 30001}, {4, 1},    {3, 200000}, {6, 12345}};
  AssignmentLog single, repeated;
  for (const Repeat& r : repeats) {
    SCOPED_TRACE(r.n);
    std::vector<uint32_t> p(r.n);
    for (uint32_t& at : p) at = static_cast<uint32_t>(random() % 8191);
    const auto active = static_cast<uint8_t>(random() % 33);
    for (uint64_t t = 0; t < r.times; ++t) {
      for (const uint32_t at : p) single.Record(at, active);
    }
    repeated.RecordRepeat(p.data(), p.size(), active, r.times);
    // One record of its own between the repeats.
    single.Record(17, 2);
    repeated.Record(17, 2);
    ASSERT_EQ(repeated.Stride(), single.Stride());
  }
  for (int w = 0; w <= AssignmentLog::kMaxActive; ++w) EXPECT_EQ(repeated.StepsWith(w), single.StepsWith(w));
  EXPECT_EQ(repeated.Series(), single.Series());
}

}  // namespace pram
