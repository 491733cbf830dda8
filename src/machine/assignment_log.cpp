// The assignment log's buckets: once the series is full, steps gather in a
// pending bucket of stride steps, and a full series merges its entries in
// pairs, doubling the stride.
#include "machine/assignment_log.h"

namespace pram {

void AssignmentLog::Reset() {
  width_counts_ = {};
  count_ = 0;
  stride_ = 1;
  pending_ = Entry{};
}

void AssignmentLog::CloseBucket() {
  if (count_ < kSeriesCapacity) {
    series_[count_++] = pending_;
    pending_ = Entry{};
    return;
  }
  // Full: neighbours merge in pairs and the pending bucket goes on filling
  // to the doubled stride.
  for (std::size_t i = 0; i < kSeriesCapacity / 2; ++i) {
    const Entry& a = series_[2 * i];
    const Entry& b = series_[2 * i + 1];
    series_[i] = Entry{a.steps + b.steps, a.active_sum + b.active_sum, a.p,
                       a.active_min < b.active_min ? a.active_min : b.active_min,
                       a.active_max > b.active_max ? a.active_max : b.active_max};
  }
  count_ = kSeriesCapacity / 2;
  stride_ *= 2;
}

std::vector<AssignmentLog::Entry> AssignmentLog::Series() const {
  std::vector<Entry> all(series_.begin(), series_.begin() + static_cast<std::ptrdiff_t>(count_));
  if (pending_.steps > 0) all.push_back(pending_);
  return all;
}

}  // namespace pram
