// The record of a run's counted assignment steps, the ones COMPLEX's Par
// Time counts: how many processors took part in each. Two views of it are
// kept as the run goes, both of bounded size:
//  - exact counts of the steps per number of processors (0..32), from which
//    the time on p processors, sum(ceil(active / p)), is exact however long
//    the run;
//  - a series of the steps in order for charts and files. When it is full,
//    neighbouring entries merge in pairs, so each entry then stands for a
//    bucket of 2, 4, 8, ... consecutive steps.
// The step feeds it once per counted assignment step; PROGRAM resets it as
// it resets the counters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pram {

class AssignmentLog {
 public:
  static constexpr int kMaxActive = 32;
  static constexpr std::size_t kSeriesCapacity = 8192;  // even: entries merge in pairs

  // One entry of the series: `steps` consecutive counted steps, from the
  // one at P `p` on.
  struct Entry {
    uint64_t steps = 0;       // steps in the bucket
    uint64_t active_sum = 0;  // processors over all its steps
    uint32_t p = 0;           // P of the bucket's first step
    uint8_t active_min = 0;
    uint8_t active_max = 0;
    bool operator==(const Entry&) const = default;
  };

  AssignmentLog() : series_(kSeriesCapacity) {}

  // One counted step at P `p` with `active` processors taking part (the
  // control processor alone counts 1). Until the series first fills, a
  // count and a store.
  void Record(uint32_t p, int active) {
    const auto a = static_cast<uint8_t>(active);
    ++width_counts_[a];
    if (stride_ == 1 && count_ < kSeriesCapacity) [[likely]] {
      series_[count_++] = Entry{1, a, p, a, a};
      return;
    }
    // Once the series is full: into the bucket being filled.
    Entry& e = pending_;
    if (e.steps == 0) {
      e.p = p;
      e.active_min = e.active_max = a;
    } else {
      if (a < e.active_min) e.active_min = a;
      if (a > e.active_max) e.active_max = a;
    }
    e.active_sum += a;
    if (++e.steps == stride_) CloseBucket();
  }

  // The counted steps p[i], active[i] for i in 0..n-1, in order: the log
  // ends exactly as after Record for each of them. Once the series is full,
  // a run of steps into one bucket costs a count, a sum and a minimum and
  // maximum per step; only the bucket's first P is read.
  void RecordMany(const uint32_t* p, const uint8_t* active, std::size_t n);

  // The n counted steps p[0..n-1], all with `active` processors, over and
  // over `times` times: the log ends exactly as after Record for each. Once
  // the series is full, a cost per bucket, not per step.
  void RecordRepeat(const uint32_t* p, std::size_t n, uint8_t active, uint64_t times);

  void Reset();

  // Counted steps with exactly `active` processors (0..32).
  uint64_t StepsWith(int active) const { return width_counts_[static_cast<std::size_t>(active)]; }

  uint64_t Steps() const {
    uint64_t total = 0;
    for (uint64_t c : width_counts_) total += c;
    return total;
  }

  // Processors over all steps: the sequential time, exact beyond 32 bits.
  uint64_t Work() const {
    uint64_t total = 0;
    for (int w = 0; w <= kMaxActive; ++w) total += StepsWith(w) * static_cast<uint64_t>(w);
    return total;
  }

  // The time on p processors (p >= 1) when each step is scheduled on its own.
  uint64_t TimeOn(int p) const {
    uint64_t total = 0;
    for (int w = 0; w <= kMaxActive; ++w) {
      total += StepsWith(w) * static_cast<uint64_t>((w + p - 1) / p);
    }
    return total;
  }

  // Steps each full entry of the series stands for (1 until it first fills).
  uint64_t Stride() const { return stride_; }

  // The series in order, the partly filled last bucket included.
  std::vector<Entry> Series() const;

  // For checkpoints, which keep the series' entries in use apart: the rest
  // of the log, and the entries.
  struct Counts {
    std::array<uint64_t, kMaxActive + 1> width_counts{};
    std::size_t count = 0;
    uint64_t stride = 1;
    Entry pending;
    uint64_t resets = 0;  // Resets so far: entries below an older count are as they were while it stands
  };
  Counts SavedCounts() const { return {width_counts_, count_, stride_, pending_, resets_}; }
  std::span<const Entry> EntriesInUse() const { return {series_.data(), count_}; }
  // Puts saved counts back; returns the entries in use, for the caller to fill.
  std::span<Entry> RestoreCounts(const Counts& counts) {
    width_counts_ = counts.width_counts;
    count_ = counts.count;
    stride_ = counts.stride;
    pending_ = counts.pending;
    resets_ = counts.resets;
    return {series_.data(), count_};
  }

 private:
  // The pending bucket holds stride_ steps: into the series, merging it first if full.
  void CloseBucket();

  std::array<uint64_t, kMaxActive + 1> width_counts_{};
  std::vector<Entry> series_;  // kSeriesCapacity entries, count_ of them in use
  std::size_t count_ = 0;
  uint64_t stride_ = 1;  // steps in each full entry
  Entry pending_;        // the bucket being filled, once stride_ > 1 or the series is full
  uint64_t resets_ = 0;
};

}  // namespace pram
