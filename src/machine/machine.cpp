// The machine's state operations: allocation, reset, the active list, the
// static chain and the run-time error report.
#include "machine/machine.h"

#include "machine/fast_run.h"

namespace pram {

Machine::Machine(MachineIo& machine_io)
    : io(machine_io), code(kMemoryWords, 0), data(kMemoryWords, 0) {
  Proc(kControl).number = kControl;
  Proc(kControl).n = AsWord(-1);
  for (int k = 0; k < kElementalCount; ++k) {
    Proc(k).number = static_cast<int16_t>(k);
    Proc(k).n = static_cast<Word>(k);
  }
}

Machine::~Machine() = default;

void Machine::Reset() {
  p = 0;
  active_pattern = 0;
  active_last = -1;
  ProcessorRecord& control = Proc(kControl);
  control.number = kControl;
  control.n = AsWord(-1);
  control.b = 0;
  control.s = 0;
  t = 0;
  failure.reset();
  stop_address = p;
  run_mode = RunMode::Stop;
  shown_processor = kControl;
  data[0] = data[1] = data[2] = 0;
}

void Machine::TellRead(Word address) { access_observer->Read(current_processor, address); }

void Machine::TellWrite(Word address, Word value) {
  access_observer->Write(current_processor, address, data[address], value);
}

void Machine::RebuildActiveList() {
  if ((active_pattern & (active_pattern + 1)) == 0) {
    // Processors 0 on (a forall's PATTERN): their numbers in order.
    const int count = __builtin_popcount(active_pattern);
    for (int i = 0; i < count; ++i) active_list[static_cast<std::size_t>(i)] = static_cast<int8_t>(i);
    active_last = static_cast<int16_t>(count - 1);
    return;
  }
  active_last = -1;
  for (Word bits = active_pattern; bits != 0; bits &= bits - 1) {
    active_list[static_cast<std::size_t>(++active_last)] = static_cast<int8_t>(__builtin_ctz(bits));
  }
}

Word Machine::Frame(int k, Word level) {
  Word f = Proc(k).b;
  int32_t remaining = Signed(level);
  // A short chain is followed as it stands. A long one must revisit a word
  // within one pass over the memory (an address outside leads to 0), so the
  // walk finds the cycle and skips whole turns of it.
  constexpr int32_t kShortChain = 64;
  if (remaining <= kShortChain) {
    for (; remaining > 0; --remaining) f = Load(f);
    return f;
  }
  std::vector<int32_t> seen(kMemoryWords, -1);
  for (int32_t step = 0; remaining > 0; ++step) {
    if (InData(f)) {
      int32_t& first = seen[f];
      if (first >= 0) {
        remaining %= step - first;
        for (; remaining > 0; --remaining) f = Load(f);
        return f;
      }
      first = step;
    }
    f = Load(f);
    --remaining;
  }
  return f;
}

void Machine::Failed(FailureKind kind, int k, Word value) {
  // A failure inside a step is told before the step is counted; the
  // control stack's test comes after.
  const uint64_t done = kind == FailureKind::ControlStack ? t : t + 1;
  if (!failure || failure->t != done) {
    Failure f;
    f.kind = kind;
    f.processor = k;
    f.address = instruction_address;
    f.value = value;
    f.t = done;
    failure = f;
  }
  Failure told = *failure;
  told.kind = kind;
  told.processor = k;
  told.value = value;
  io.Failed(told);
}

void Machine::ReportRunError(int k, Word line, std::string_view message, FailureKind kind, Word value) {
  io.SetAttribute(Attribute::Normal);
  io.Write("Error. Processor : ");
  io.WriteNumber(Proc(k).number, 3);
  io.Write(" N ");
  io.SetAttribute(Attribute::High);
  io.WriteNumber(Signed(Proc(k).n), 3);
  io.SetAttribute(Attribute::Normal);
  io.Write(" -> Linea");
  io.WriteNumber(Signed(line), 5);
  io.Write(" : ");
  io.Write(message);
  io.LineEnd();
  Stop();
  Failed(kind, k, value);
  io.ShowProcessor(k);
}

void Machine::CheckAddressFault(int k) {
  if (!address_fault_) return;
  address_fault_ = false;
  ReportRunError(k, instruction_address, " Address out of Memory.", FailureKind::Address);
}

}  // namespace pram
