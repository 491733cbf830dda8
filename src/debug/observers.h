// Several checks behind the machine's one access observer and the run's one
// step observer: each part is told in the order it was added; a run stops
// when any part asks for it (every part still sees the step).
#pragma once

#include <algorithm>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"

namespace pram {

class StepObservers final : public StepObserver {
 public:
  void Add(StepObserver* part) {
    if (std::find(parts_.begin(), parts_.end(), part) == parts_.end()) {
      parts_.insert(parts_.end() - static_cast<std::ptrdiff_t>(last_), part);
    }
  }
  // A part told after every other, those added later too (a tool that must
  // see each step as all the checks have left it).
  void AddLast(StepObserver* part) {
    if (std::find(parts_.begin(), parts_.end(), part) != parts_.end()) return;
    parts_.push_back(part);
    ++last_;
  }
  void Remove(StepObserver* part) {
    const auto at = std::find(parts_.begin(), parts_.end(), part);
    if (at == parts_.end()) return;
    if (at >= parts_.end() - static_cast<std::ptrdiff_t>(last_)) --last_;
    parts_.erase(at);
  }
  bool Empty() const { return parts_.empty(); }

  void BeforeStep(Machine& m) override {
    for (StepObserver* part : parts_) part->BeforeStep(m);
  }
  bool AfterStep(Machine& m) override {
    bool stop = false;
    for (StepObserver* part : parts_) stop = part->AfterStep(m) || stop;
    return stop;
  }
  // The fast loop runs under the parts' terms together while every part
  // gives some (and no two watch words).
  bool FastTermsFor(const Machine& m, FastTerms& terms) override {
    for (StepObserver* part : parts_) {
      const uint8_t* const watched = terms.watched;
      if (!part->FastTermsFor(m, terms)) return false;
      if (watched != nullptr && terms.watched != watched) return false;
    }
    return true;
  }
  bool AccessesClear(const RegionAccesses& accesses) override {
    for (StepObserver* part : parts_) {
      if (!part->AccessesClear(accesses)) return false;
    }
    return true;
  }
  void FastStepsRun(Machine& m, const FastSteps& steps) override {
    for (StepObserver* part : parts_) part->FastStepsRun(m, steps);
  }

 private:
  std::vector<StepObserver*> parts_;
  std::size_t last_ = 0;  // the parts at the end that AddLast put there
};

class AccessObservers final : public AccessObserver {
 public:
  void Add(AccessObserver* part) {
    if (std::find(parts_.begin(), parts_.end(), part) == parts_.end()) parts_.push_back(part);
  }
  void Remove(AccessObserver* part) { std::erase(parts_, part); }
  bool Empty() const { return parts_.empty(); }

  void Read(int processor, Word address) override {
    for (AccessObserver* part : parts_) part->Read(processor, address);
  }
  void Write(int processor, Word address, Word old_value, Word new_value) override {
    for (AccessObserver* part : parts_) part->Write(processor, address, old_value, new_value);
  }

 private:
  std::vector<AccessObserver*> parts_;
};

}  // namespace pram
