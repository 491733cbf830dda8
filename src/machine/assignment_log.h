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
#include <vector>

namespace pram {

class AssignmentLog {
 public:
  static constexpr int kMaxActive = 32;
  static constexpr std::size_t kSeriesCapacity = 8192;  // even: entries merge in pairs

  // One entry of the series: `steps` consecutive counted steps, from the
  // one at P `p` on.
  struct Entry {
    uint32_t p = 0;           // P of the bucket's first step
    uint64_t steps = 0;       // steps in the bucket
    uint64_t active_sum = 0;  // processors over all its steps
    uint8_t active_min = 0;
    uint8_t active_max = 0;
  };

  AssignmentLog() { series_.reserve(kSeriesCapacity); }

  // One counted step at P `p` with `active` processors taking part (the
  // control processor alone counts 1).
  void Record(uint32_t p, int active) {
    ++width_counts_[static_cast<std::size_t>(active)];
    const auto a = static_cast<uint8_t>(active);
    if (pending_.steps == 0) {
      pending_ = Entry{p, 0, 0, a, a};
    } else {
      if (a < pending_.active_min) pending_.active_min = a;
      if (a > pending_.active_max) pending_.active_max = a;
    }
    pending_.active_sum += a;
    if (++pending_.steps == stride_) Flush();
  }

  void Reset() {
    width_counts_ = {};
    series_.clear();
    pending_ = Entry{};
    stride_ = 1;
  }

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
  std::vector<Entry> Series() const {
    std::vector<Entry> all = series_;
    if (pending_.steps > 0) all.push_back(pending_);
    return all;
  }

 private:
  static Entry Merge(const Entry& a, const Entry& b) {
    return Entry{a.p, a.steps + b.steps, a.active_sum + b.active_sum,
                 a.active_min < b.active_min ? a.active_min : b.active_min,
                 a.active_max > b.active_max ? a.active_max : b.active_max};
  }

  // The pending bucket is full. When the series is full too, its entries
  // merge in pairs and the pending bucket goes on filling to the new stride.
  void Flush() {
    if (series_.size() < kSeriesCapacity) {
      series_.push_back(pending_);
      pending_ = Entry{};
      return;
    }
    for (std::size_t i = 0; i < kSeriesCapacity / 2; ++i) {
      series_[i] = Merge(series_[2 * i], series_[2 * i + 1]);
    }
    series_.resize(kSeriesCapacity / 2);
    stride_ *= 2;
  }

  std::array<uint64_t, kMaxActive + 1> width_counts_{};
  std::vector<Entry> series_;
  Entry pending_;
  uint64_t stride_ = 1;
};

}  // namespace pram
