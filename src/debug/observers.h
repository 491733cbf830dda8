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
    if (std::find(parts_.begin(), parts_.end(), part) == parts_.end()) parts_.push_back(part);
  }
  void Remove(StepObserver* part) { std::erase(parts_, part); }
  bool Empty() const { return parts_.empty(); }

  void BeforeStep(Machine& m) override {
    for (StepObserver* part : parts_) part->BeforeStep(m);
  }
  bool AfterStep(Machine& m) override {
    bool stop = false;
    for (StepObserver* part : parts_) stop = part->AfterStep(m) || stop;
    return stop;
  }

 private:
  std::vector<StepObserver*> parts_;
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
