/*
 * Records the writes a step makes to watched words and, once the step is over, reports those whose
 * value differs from before. Write gathers one entry per word in touched_, and slot_ leads from an
 * address to its entry, so later writes in the step find it again. AfterStep compares, prints and
 * empties that record. Watch, Unwatch and Clear change watched_ and count_ together and mark the
 * running counts in below_ stale.
 */
#include "debug/watchpoints.h"

#include <algorithm>

#include "debug/designators.h"

namespace pram {

bool Watchpoints::Watch(Word first, Word last) {
  bool added = false;
  for (Word a = first; a <= last && Machine::InData(a); ++a) {
    // Skipping a word already watched keeps count_ exact when ranges overlap.
    if (watched_[a] != 0) continue;
    watched_[a] = 1;
    ++count_;
    added = true;
    below_stale_ = true;
  }
  return added;
}

bool Watchpoints::Unwatch(Word first, Word last) {
  bool removed = false;
  for (Word a = first; a <= last && Machine::InData(a); ++a) {
    if (watched_[a] == 0) continue;
    watched_[a] = 0;
    --count_;
    removed = true;
    below_stale_ = true;
  }
  return removed;
}

void Watchpoints::Clear() {
  std::fill(watched_.begin(), watched_.end(), 0);
  count_ = 0;
  below_stale_ = true;
  ForgetStep();
}

std::vector<std::pair<Word, Word>> Watchpoints::Ranges() const {
  std::vector<std::pair<Word, Word>> ranges;
  for (Word a = 0; a < kMemoryWords; ++a) {
    if (watched_[a] == 0) continue;
    // Addresses ascend, so only the last run can grow: words 4, 5 and 9 give (4, 5) and (9, 9).
    if (!ranges.empty() && ranges.back().second + 1 == a) {
      ranges.back().second = a;
    } else {
      ranges.emplace_back(a, a);
    }
  }
  return ranges;
}

bool Watchpoints::FastTermsFor(const Machine&, FastTerms& terms) {
  WatchedTerms(terms);
  return true;
}

void Watchpoints::WatchedTerms(FastTerms& terms) const {
  if (count_ == 0) return;
  if (below_stale_) {
    // below_[a] counts the watched words under a; the extra entry lets below_[last + 1] -
    // below_[first] count any range. With 2 and 3 watched, below_[4] - below_[2] is 2.
    below_.assign(kMemoryWords + 1, 0);
    for (std::size_t a = 0; a < watched_.size(); ++a) below_[a + 1] = below_[a] + watched_[a];
    below_stale_ = false;
  }
  terms.watched = watched_.data();
  terms.watched_below = below_.data();
}

void Watchpoints::Write(int processor, Word address, Word old_value, Word) {
  if (watched_[address] == 0) return;
  int32_t& slot = slot_[address];
  // Only the first write stores old_value; later ones just add their writer bit, so 5 -> 9 -> 5
  // counts as no change.
  if (slot == kNoSlot) {
    slot = static_cast<int32_t>(touched_.size());
    touched_.push_back({address, old_value, 0});
  }
  touched_[static_cast<std::size_t>(slot)].writers |= uint64_t{1} << (processor + 1);
}

void Watchpoints::ForgetStep() {
  for (const Touched& t : touched_) slot_[t.address] = kNoSlot;
  touched_.clear();
}

bool Watchpoints::AfterStep(Machine& m) {
  // Sorting breaks the indices in slot_, which is harmless only because ForgetStep, going by
  // address, resets them below.
  std::sort(touched_.begin(), touched_.end(), [](const Touched& a, const Touched& b) { return a.address < b.address; });
  bool changed = false;
  for (const Touched& t : touched_) {
    const Word now = m.data[t.address];
    if (now == t.before) continue;
    if (!changed) {
      out_.SetAttribute(Attribute::Normal);
      if (!out_.AtLineStart()) out_.LineEnd();
    }
    changed = true;
    out_.Write("Watch ");
    WriteNamed(out_, name_of ? name_of(t.address, m.instruction_address) : std::string(), "word", t.address, "");
    out_.Write(": ");
    out_.WriteNumber(Signed(t.before), 0);
    out_.Write(" -> ");
    out_.WriteNumber(Signed(now), 0);
    const bool control = (t.writers & 1) != 0;
    const uint64_t elemental = t.writers >> 1;
    if (elemental != 0) {
      // Clearing the lowest set bit leaves something only if several processors wrote: 3 and 7
      // give 0x88, and 0x88 & 0x87 is 0x80.
      out_.Write((elemental & (elemental - 1)) != 0 ? " by processors" : " by processor");
      for (int k = 0; k < kElementalCount; ++k) {
        if ((elemental >> k) & 1) {
          out_.Write(" ");
          out_.WriteNumber(k, 0);
        }
      }
      if (control) out_.Write(" and CONTROL");
    } else {
      out_.Write(" by CONTROL");
    }
    if (const std::string line = line_of ? line_of(m.instruction_address) : std::string(); !line.empty()) {
      out_.Write(" at ");
      out_.Write(line);
    }
    out_.Write(".");
    out_.LineEnd();
  }
  ForgetStep();
  if (changed && stopped) stopped(m.instruction_address);
  if (changed && report_page) m.io.ShowTracePage();
  return changed;
}

}  // namespace pram
