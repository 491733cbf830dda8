#include "debug/strict_checks.h"

#include "machine/instruction_table.h"

namespace pram {

namespace {

// The saved sets are bounded by what the control stack can hold.
constexpr std::size_t kMostSavedSets = kMemoryWords;

}  // namespace

void StrictChecks::Restart() {
  saved_sets_.clear();
  nonempty_saved_ = 0;
  outside_.fill(false);
}

void StrictChecks::FollowSavedSets(const Machine& m, int opcode) {
  switch (static_cast<Opcode>(opcode)) {
    case Opcode::PUSHPATTERN:
      if (saved_sets_.size() == kMostSavedSets) {
        nonempty_saved_ -= saved_sets_.front();
        saved_sets_.erase(saved_sets_.begin());
      }
      saved_sets_.push_back(m.PatternEmpty() ? 0 : 1);
      nonempty_saved_ += saved_sets_.back();
      break;
    case Opcode::POPPATTERN:
    case Opcode::OLDPATTERN:
      if (!saved_sets_.empty()) {
        nonempty_saved_ -= saved_sets_.back();
        saved_sets_.pop_back();
      }
      break;
    case Opcode::PROGRAM:
      saved_sets_.clear();
      nonempty_saved_ = 0;
      outside_.fill(false);
      break;
    default:
      break;
  }
}

void StrictChecks::BeforeStep(Machine& m) {
  reads_past_end_ = m.reads_past_end;
  address_ = m.p;
  const auto word = m.CodeAt(m.p);
  opcode_ = word && ValidOpcodeWord(*word) ? static_cast<int>(*word) : -1;
  control_in_region_ = opcode_ >= 0 && Info(opcode_).kind == InstructionClass::Data && m.PatternEmpty() &&
                       nonempty_saved_ > 0;
  if (opcode_ >= 0) FollowSavedSets(m, opcode_);
}

void StrictChecks::StartMessage(bool& first) {
  if (first) {
    out_.SetAttribute(Attribute::Normal);
    if (!out_.AtLineStart()) out_.LineEnd();
  }
  first = false;
  out_.Write("Strict: ");
}

bool StrictChecks::AfterStep(Machine& m) {
  bool first = true;
  if (control_in_region_) {
    StartMessage(first);
    out_.Write(Info(opcode_).mnemonic);
    out_.Write(" at ");
    out_.WriteNumber(Signed(address_), 0);
    out_.Write(" ran on the control processor inside a region: no processor is active");
    out_.LineEnd();
    out_.Write("        (after a COPYTOPS that kept nobody, GOIFZERO skips the body).");
    out_.LineEnd();
  }
  if (m.reads_past_end != reads_past_end_) {
    StartMessage(first);
    out_.Write("READINT at ");
    out_.WriteNumber(Signed(address_), 0);
    out_.Write(" read past the end of its data and stored 0.");
    out_.LineEnd();
  }
  const int32_t size = m.elemental_stack_size;
  if (size > 0) {
    for (int k = 0; k < kElementalCount; ++k) {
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
      }
      outside_[static_cast<std::size_t>(k)] = outside;
    }
  }
  if (first) return false;
  m.io.ShowTracePage();
  return true;
}

}  // namespace pram
