#include "debug/strict_checks.h"

#include "machine/instruction_table.h"

namespace pram {

namespace {

// Open regions are bounded by what the stacks can hold.
constexpr std::size_t kMostRegions = kMemoryWords;

}  // namespace

void StrictChecks::Restart() {
  regions_.clear();
  outside_.fill(false);
}

// After the step: a PATTERN or NESTEDPATTERN that activated processors (and
// went on by 2) opens a region, OLDPATTERN closes the innermost one.
void StrictChecks::FollowRegions(const Machine& m) {
  if (opcode_ < 0) return;
  switch (static_cast<Opcode>(opcode_)) {
    case Opcode::PATTERN:
    case Opcode::NESTEDPATTERN:
      // A step that activated nobody or went elsewhere opens no region, so no later OLDPATTERN is
      // expected to close one.
      if (!m.PatternEmpty() && m.p == address_ + 2) {
        // At the limit the outermost region is forgotten, which keeps the innermost ones right for
        // reports and pops.
        if (regions_.size() == kMostRegions) regions_.erase(regions_.begin());
        regions_.push_back(address_);
      }
      break;
    case Opcode::OLDPATTERN:
      // The stack can be empty here when the checks were restarted inside a region.
      if (!regions_.empty()) regions_.pop_back();
      break;
    case Opcode::PROGRAM:
      Restart();
      break;
    default:
      break;
  }
}

void StrictChecks::BeforeStep(Machine& m) {
  reads_past_end_ = m.reads_past_end;
  pattern_before_ = m.active_pattern;
  address_ = m.p;
  const auto word = m.CodeAt(m.p);
  opcode_ = word && ValidOpcodeWord(*word) ? static_cast<int>(*word) : -1;
  // Judged before the step runs, because the instruction may itself change which processors are
  // active. It also guarantees that regions_ has a last entry for ReportRegion.
  const bool empty_region = opcode_ >= 0 && m.PatternEmpty() && !regions_.empty();
  control_in_region_ = empty_region && Info(opcode_).kind == InstructionClass::Data;
  closed_empty_ = empty_region && static_cast<Opcode>(opcode_) == Opcode::OLDPATTERN;
}

bool StrictChecks::FastTermsFor(const Machine& m, FastTerms& terms) {
  terms.regions_by_step = true;
  if (!regions_.empty()) terms.control_by_step = true;
  if (m.elemental_stack_size > 0) terms.elemental_stacks = true;
  // The checks look at the processors of the active pattern; the fast
  // loop follows the stacks of the active list. The two differ after a
  // NESTEDPATTERN that overflowed (the list still names the processors
  // active before): then every region step goes through Step.
  Word listed = 0;
  for (int i = 0; i < m.ActiveCount(); ++i) listed |= Word{1} << m.Active(i);
  if (listed != m.active_pattern) terms.region_by_step = true;
  for (int k = 0; k < kElementalCount; ++k) {
    if (((listed >> k) & 1) != 0 && outside_[static_cast<std::size_t>(k)]) terms.region_by_step = true;
  }
  return true;
}

// The step's address, and where a map says it came from.
void StrictChecks::WriteAddress() {
  // The place is set between commas, so address 57 with place X reads "57, X," and the sentence
  // goes on from there.
  out_.WriteNumber(Signed(address_), 0);
  if (!locate) return;
  if (const std::string place = locate(address_); !place.empty()) {
    out_.Write(", ");
    out_.Write(place);
    out_.Write(",");
  }
}

void StrictChecks::Explain(const Machine& m, FailureKind kind, int processor, Word value) {
  if (!explain) return;
  Failure failure;
  failure.kind = kind;
  failure.processor = processor;
  failure.address = address_;
  failure.value = value;
  failure.t = m.t;
  if (const std::string line = explain(failure); !line.empty()) {
    out_.Write(line);
    out_.LineEnd();
  }
}

// Only the first message of a step resets the attribute and ends a line left unfinished. AfterStep
// later reads first to learn whether anything was reported.
void StrictChecks::StartMessage(bool& first) {
  if (first) {
    out_.SetAttribute(Attribute::Normal);
    if (!out_.AtLineStart()) out_.LineEnd();
  }
  first = false;
  out_.Write("Strict: ");
}

// "WHAT at A<opened>R<state>", then the hint on a line of its own.
void StrictChecks::ReportRegion(bool& first, std::string_view what, std::string_view opened,
                                std::string_view state, std::string_view hint) {
  StartMessage(first);
  out_.Write(what);
  out_.Write(" at ");
  WriteAddress();
  out_.Write(opened);
  out_.WriteNumber(Signed(regions_.back()), 0);
  out_.Write(state);
  out_.LineEnd();
  // Eight blanks, the width of "Strict: ", line the hint up with the message above.
  out_.Write("        ");
  out_.Write(hint);
  out_.LineEnd();
}

bool StrictChecks::AfterStep(Machine& m) {
  bool first = true;
  if (control_in_region_) {
    ReportRegion(first, Info(opcode_).mnemonic, " ran on the control processor inside the region opened at ",
                 ": no processor is active.",
                 "A COPYTOPS that keeps nobody needs a GOIFZERO; a POPPATTERN, its PUSHPATTERN.");
    Explain(m, FailureKind::EmptyRegion, kControl, regions_.back());
  }
  if (closed_empty_) {
    ReportRegion(first, "OLDPATTERN", " closed the region opened at ",
                 " with no processor active: nobody got N and B back.",
                 "Was a POPPATTERN in the region without its PUSHPATTERN?");
    Explain(m, FailureKind::EmptyRegion, kControl, regions_.back());
  }
  FollowRegions(m);
  if (m.reads_past_end != reads_past_end_) {
    StartMessage(first);
    out_.Write("READINT at ");
    WriteAddress();
    out_.Write(" read past the end of its data and stored 0.");
    out_.LineEnd();
    Explain(m, FailureKind::ReadPastEnd, kControl);
  }
  // Only the processors active before or after the step can have moved S.
  const Word moved = pattern_before_ | m.active_pattern;
  const int32_t size = m.elemental_stack_size;
  if (size > 0 && moved != 0) {
    for (int k = 0; k < kElementalCount; ++k) {
      if (((moved >> k) & 1) == 0) continue;
      const ProcessorRecord& r = m.Proc(k);
      const int64_t low = Signed(r.stack_base);
      const int64_t high = low + size - 1;
      const bool outside = Signed(r.s) < low || Signed(r.s) > high;
      if (outside && !outside_[static_cast<std::size_t>(k)]) {
        StartMessage(first);
        out_.Write("processor ");
        out_.WriteNumber(k, 0);
        out_.Write("'s S = ");
        out_.WriteNumber(Signed(r.s), 0);
        out_.Write(" left its stack ");
        out_.WriteNumber(static_cast<int32_t>(low), 0);
        out_.Write("..");
        out_.WriteNumber(static_cast<int32_t>(high), 0);
        out_.Write(".");
        out_.LineEnd();
        Explain(m, FailureKind::StackLeft, k);
      }
      outside_[static_cast<std::size_t>(k)] = outside;
    }
  }
  if (first) return false;
  if (stopped) stopped(address_);
  if (report_page) m.io.ShowTracePage();
  return true;
}

}  // namespace pram
