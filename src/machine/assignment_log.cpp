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
  ++resets_;
}

void AssignmentLog::RecordMany(const uint32_t* p, const uint8_t* active, std::size_t n) {
  if (stride_ == 1 && n <= kSeriesCapacity - count_) {
    // The whole batch goes into the series, one entry a step.
    Entry* const into = series_.data() + count_;
    for (std::size_t i = 0; i < n; ++i) {
      const uint8_t a = active[i];
      ++width_counts_[a];
      into[i] = Entry{1, a, p[i], a, a};
    }
    count_ += n;
    return;
  }
  std::size_t i = 0;
  while (i < n && stride_ == 1 && count_ < kSeriesCapacity) {
    ++width_counts_[active[i]];
    series_[count_++] = Entry{1, active[i], p[i], active[i], active[i]};
    ++i;
  }
  if (i == n) return;
  // Once the series is full. Most batches have one width throughout (the
  // control processor alone, or a region whose set stays): then its width
  // count takes them in one add and each bucket its sum in one multiply.
  uint8_t batch_low = active[i], batch_high = active[i];
  for (std::size_t j = i; j < n; ++j) {
    batch_low = active[j] < batch_low ? active[j] : batch_low;
    batch_high = active[j] > batch_high ? active[j] : batch_high;
  }
  if (batch_low == batch_high) {
    const uint8_t a = batch_low;
    width_counts_[a] += n - i;
    while (i < n) {
      Entry& e = pending_;
      if (e.steps == 0) {
        e.p = p[i];
        e.active_min = e.active_max = a;
      } else {
        if (a < e.active_min) e.active_min = a;
        if (a > e.active_max) e.active_max = a;
      }
      const uint64_t room = stride_ - e.steps;
      const std::size_t taken = (n - i) < room ? n - i : static_cast<std::size_t>(room);
      e.active_sum += static_cast<uint64_t>(a) * taken;
      e.steps += taken;
      i += taken;
      if (e.steps == stride_) CloseBucket();
    }
    return;
  }
  // Mixed widths: the steps that fit into the pending bucket (it always
  // holds fewer than stride_), then close it if it filled.
  while (i < n) {
    Entry& e = pending_;
    if (e.steps == 0) {
      e.p = p[i];
      e.active_min = e.active_max = active[i];
    }
    const uint64_t room = stride_ - e.steps;
    const std::size_t end = (n - i) < room ? n : i + static_cast<std::size_t>(room);
    uint64_t sum = e.active_sum;
    uint8_t low = e.active_min, high = e.active_max;
    for (std::size_t j = i; j < end; ++j) {
      const uint8_t a = active[j];
      ++width_counts_[a];
      sum += a;
      low = a < low ? a : low;
      high = a > high ? a : high;
    }
    e.active_sum = sum;
    e.active_min = low;
    e.active_max = high;
    e.steps += end - i;
    i = end;
    if (e.steps == stride_) CloseBucket();
  }
}

void AssignmentLog::RecordRepeat(const uint32_t* p, std::size_t n, uint8_t active, uint64_t times) {
  if (n == 0 || times == 0) return;
  const uint64_t total = static_cast<uint64_t>(n) * times;
  width_counts_[active] += total;
  uint64_t k = 0;        // steps recorded
  if (stride_ == 1 && count_ < kSeriesCapacity) {
    // A step an entry, as many as the series has room for.
    const uint64_t room = kSeriesCapacity - count_;
    const auto steps = static_cast<std::size_t>(total < room ? total : room);
    Entry* const to = series_.data() + count_;
    std::size_t at = 0;  // i modulo n
    for (std::size_t i = 0; i < steps; ++i) {
      to[i] = Entry{1, active, p[at], active, active};
      if (++at == n) at = 0;
    }
    count_ += steps;
    k = steps;
  }
  while (k < total) {
    // Whole buckets while the series has room for them: stored at once.
    if (pending_.steps == 0 && count_ < kSeriesCapacity && total - k >= stride_) {
      const uint64_t stride = stride_;
      const auto advance = static_cast<std::size_t>(stride % n);
      const uint64_t room = kSeriesCapacity - count_;
      const uint64_t whole = (total - k) / stride;
      const auto buckets = static_cast<std::size_t>(whole < room ? whole : room);
      const Entry bucket{stride, uint64_t{active} * stride, 0, active, active};
      Entry* const to = series_.data() + count_;
      auto at = static_cast<std::size_t>(k % n);
      for (std::size_t i = 0; i < buckets; ++i) {
        to[i] = bucket;
        to[i].p = p[at];
        at += advance;
        if (at >= n) at -= n;
      }
      count_ += buckets;
      k += stride * buckets;
      continue;
    }
    Entry& e = pending_;
    if (e.steps == 0) {
      e.p = p[k % n];
      e.active_min = e.active_max = active;
    } else {
      if (active < e.active_min) e.active_min = active;
      if (active > e.active_max) e.active_max = active;
    }
    const uint64_t room = stride_ - e.steps;
    const uint64_t taken = total - k < room ? total - k : room;
    e.active_sum += static_cast<uint64_t>(active) * taken;
    e.steps += taken;
    k += taken;
    if (e.steps == stride_) CloseBucket();
  }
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
