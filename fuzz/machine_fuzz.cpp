// Fuzz target: Step on arbitrary code words, from a reset machine or from an
// arbitrary machine state, through every instruction family, with a fake
// console. A run is bounded by a budget of processor-steps (single steps by
// a count). A single step that takes longer than kSlowStep is a finding
// (timed by the clock, and confirmed by the processor time the input used,
// so that a busy machine does not fake one), as is a run that goes on while
// P or the control processor's S is out of its bounds.
//
// Input, read as compact words (see WordReader):
//   flags              bit 0: arbitrary state (else the state after a reset)
//                      bit 1: single steps, as TRACE makes them (else a run)
//   with bit 0:        P, ActivePattern, MaxProcessor, SeqTime, ParTime,
//                      AccountingFlag, the five stack bounds,
//                      a count of records, each: index (0 = CONTROL), N, B, S, StackBase
//                      a count of memory runs, each: address, length, the words
//   data:              a count, each: status (value, end, bad, Ctrl-C) and value
//   code words:        the rest, stored from P (from 0 when P is outside
//                      CodeMemory)
#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "fuzz_terminal.h"
#include "machine/machine.h"
#include "tools/display.h"
#include "word_reader.h"

namespace {

using pram::Word;

constexpr int64_t kProcessorStepBudget = 8192;
// Single steps go on after a failure, as TRACE after TRACE does.
constexpr int kSingleSteps = 64;
constexpr auto kSlowStep = std::chrono::milliseconds(500);

std::chrono::nanoseconds ProcessorTime() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The console as the machine sees it: output to a discarding terminal,
// displays drawn for real (the first few of a run: drawing is slow and its
// paths repeat), READINT served from the input.
class FakeIo final : public pram::MachineIo {
 public:
  pram::fuzz::FuzzTerminal terminal{""};
  pram::Machine* machine = nullptr;
  std::deque<pram::DataRead> data;

  void Write(std::string_view text) override { terminal.Write(text); }
  void WriteNumber(int32_t value, int width) override { terminal.WriteNumber(value, width); }
  void LineEnd() override { terminal.LineEnd(); }
  void SetAttribute(pram::Attribute attribute) override { terminal.SetAttribute(attribute); }
  void ShowProcessor(int k) override {
    if (k < pram::kControl || k >= pram::kElementalCount) std::abort();
    if (Draw()) pram::ShowProcessor(terminal, *machine, k);
  }
  void ShowTracePage() override {
    if (Draw()) pram::TracePage(terminal, *machine);
  }
  pram::DataRead ReadDataInteger() override {
    if (data.empty()) return {pram::DataReadStatus::End, 0};
    const pram::DataRead next = data.front();
    data.pop_front();
    return next;
  }
  void ReadKeyboardLine() override {}

 private:
  bool Draw() { return ++displays_ <= 4; }
  int displays_ = 0;
};

void ReadState(pram::fuzz::WordReader& in, pram::Machine& m) {
  m.p = in.Next();
  m.active_pattern = in.Next();
  m.RebuildActiveList();
  m.max_processor = in.Next();
  m.seq_time = in.Next();
  m.par_time = in.Next();
  m.accounting = (in.Next() & 1) != 0;
  m.control_stack_size = static_cast<int16_t>(in.Next());
  m.control_stack_low = static_cast<int16_t>(in.Next());
  m.control_stack_high = static_cast<int16_t>(in.Next());
  m.elemental_area = static_cast<int16_t>(in.Next());
  m.elemental_stack_size = static_cast<int16_t>(in.Next());
  for (Word records = in.Next() % 34; records > 0; --records) {
    pram::ProcessorRecord& r = m.Proc(static_cast<int>(in.Next() % 33) - 1);
    r.n = in.Next();
    r.b = in.Next();
    r.s = in.Next();
    r.stack_base = in.Next();
  }
  for (Word runs = in.Next() % 64; runs > 0; --runs) {
    Word address = in.Next() % pram::kMemoryWords;
    for (Word length = in.Next() % 64; length > 0 && address < pram::kMemoryWords; --length) {
      m.data[address++] = in.Next();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  pram::fuzz::WordReader in(bytes, size);
  FakeIo io;
  pram::Machine m(io);
  io.machine = &m;
  m.Reset();

  const Word flags = in.Next();
  if (flags & 1) ReadState(in, m);
  const bool single_steps = (flags & 2) != 0;

  for (Word reads = in.Next() % 64; reads > 0; --reads) {
    const auto status = static_cast<pram::DataReadStatus>(in.Next() % 4);
    io.data.push_back({status, in.Next()});
  }
  Word address = pram::Machine::InCode(m.p) ? m.p : 0;
  while (!in.AtEnd() && address < pram::kMemoryWords) m.code[address++] = in.Next();

  m.run_mode = single_steps ? pram::RunMode::Stop : pram::RunMode::Go;
  const auto processor_start = ProcessorTime();
  int64_t budget = single_steps ? kSingleSteps : kProcessorStepBudget;
  while (budget > 0) {
    budget -= single_steps ? 1 : 1 + m.ActiveCount();
    const auto start = std::chrono::steady_clock::now();
    pram::Step(m);
    if (std::chrono::steady_clock::now() - start > kSlowStep &&
        ProcessorTime() - processor_start > kSlowStep) {
      std::fprintf(stderr, "a single step took longer than %lld ms\n",
                   static_cast<long long>(kSlowStep.count()));
      std::abort();
    }
    if (!single_steps && m.run_mode == pram::RunMode::Stop) break;
    // A step that keeps the run going has left P and the control stack in bounds.
    if (m.run_mode != pram::RunMode::Stop) {
      const int32_t s = pram::Signed(m.Proc(pram::kControl).s);
      if (pram::Signed(m.p) < 0 || pram::Signed(m.p) > pram::kHighestP ||
          s < m.control_stack_low || s > m.control_stack_high) {
        std::abort();
      }
    }
  }
  return 0;
}
