// Strict checks: faults of a program that the machine as designed lets
// pass without a word. After a step that commits one, a run stops with a
// message and the trace page:
// - an elemental processor's S leaves the region PROGRAM gave its stack;
// - READINT reads past the end of its data (and stores 0);
// - a data instruction runs on the control processor inside a region: a
//   PATTERN or NESTEDPATTERN activated processors and no OLDPATTERN has
//   closed the region yet, but no processor is active (a COPYTOPS that kept
//   nobody with no GOIFZERO after it, or a POPPATTERN that took the
//   region's own saved set for want of a PUSHPATTERN); and an OLDPATTERN
//   that closes such a region with nobody active, which gives no processor
//   its N and B back and takes a pattern that is no saved set.
// The regions are followed from the steps seen while the checks are on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "machine/run.h"
#include "platform/terminal.h"

namespace pram {

class StrictChecks final : public StepObserver {
 public:
  explicit StrictChecks(Terminal& out) : out_(out) {}

  // Forgets the open regions and the stacks already reported (on STRICT ON).
  void Restart();

  // What the checks keep from step to step, for going back.
  struct Saved {
    std::vector<Word> regions;
    std::array<bool, kElementalCount> outside{};
  };
  Saved Save() const { return {regions_, outside_}; }
  void Restore(const Saved& saved) {
    regions_ = saved.regions;
    outside_ = saved.outside;
  }

  void BeforeStep(Machine& m) override;
  bool AfterStep(Machine& m) override;
  // The fast loop hands to Step the steps that open and close regions,
  // the control processor's steps while a region is open, and every step
  // that may take an active processor's S out of its stack or make one
  // active; and every region step while an active processor's S was last
  // seen outside it.
  bool FastTermsFor(const Machine& m, FastTerms& terms) override;

  // Tells where an address came from ("" when nobody knows); set by the
  // debugger from its source maps.
  std::function<std::string(Word)> locate;

  // Whether a report is followed by the trace page (not in a single step,
  // which shows its own).
  bool report_page = true;
  // Told the step's address when a report stops the run.
  std::function<void(Word at)> stopped;
  // The line in the source's terms that follows a report ("" for none).
  std::function<std::string(const Failure&)> explain;

 private:
  void StartMessage(bool& first);
  void Explain(const Machine& m, FailureKind kind, int processor, Word value = 0);
  void WriteAddress();
  void ReportRegion(bool& first, std::string_view what, std::string_view opened, std::string_view state,
                    std::string_view hint);
  void FollowRegions(const Machine& m);

  Terminal& out_;
  // The address of the instruction that opened each open region, innermost last.
  std::vector<Word> regions_;
  std::array<bool, kElementalCount> outside_{};  // S already reported outside
  uint64_t reads_past_end_ = 0;
  Word pattern_before_ = 0;
  Word address_ = 0;  // of the step's instruction
  int opcode_ = -1;   // the step's opcode (-1: none)
  bool control_in_region_ = false;
  bool closed_empty_ = false;
};

}  // namespace pram
