// The simulated machine's whole state: both memories, the 33 processor
// records, the active set (as a pattern and as a list), the registers, the
// time accounting and the stack bounds, with the accessors that keep every
// memory access inside its memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "machine/assignment_log.h"
#include "machine/run_statistics.h"
#include "platform/attribute.h"

namespace pram {

// A machine word. Arithmetic on words wraps modulo 2^32; a word is read as
// signed only to compare or print it.
using Word = uint32_t;

constexpr int kMemoryWords = 16383;
constexpr int kElementalCount = 32;
constexpr int32_t kHighestP = 8190;  // P must lie in 0..kHighestP after a step
constexpr int kControl = -1;         // the control processor's number

constexpr int32_t Signed(Word word) { return static_cast<int32_t>(word); }
constexpr Word AsWord(int64_t value) { return static_cast<Word>(value); }

struct ProcessorRecord {
  int16_t number = 0;
  Word n = 0;           // name: the index value it works on
  Word b = 0;           // frame base
  Word s = 0;           // stack top
  Word stack_base = 0;  // first word of an elemental region
  bool operator==(const ProcessorRecord&) const = default;
};

enum class RunMode : uint8_t { Stop = 0, Go = 1, Until = 2 };

// Interrupted: Ctrl-C broke the read off; READINT then leaves everything
// as it was, and the run stops before the next step.
enum class DataReadStatus { Value, End, Bad, Interrupted };
struct DataRead {
  DataReadStatus status = DataReadStatus::End;
  Word value = 0;
};

// A failure of the program that stopped the run, beside the message the
// machine (or a check above it) wrote: what tools above the machine need
// to say where in the source it happened.
enum class FailureKind : uint8_t {
  Index,              // INDEX outside its bounds: value is the index
  Division,           // DIVIDE or MODULO by 0
  Address,            // an access outside the data memory
  BadInteger,         // READINT met a word that is no integer
  PushName,           // PUSHNAME on a processor named -1
  ControlStack,       // the control processor's S left its stack
  ProcessorOverflow,  // PATTERN or NESTEDPATTERN asked for more than 32: value is how many
  // Set by the checks above the machine, never by the machine itself:
  StackLeft,          // an elemental processor's S left its stack (STRICT)
  ReadPastEnd,        // READINT past the end of its data (STRICT)
  EmptyRegion,        // an instruction run with nobody active inside a region (STRICT): value is where it opened
  Breach,             // two processors broke an access model (MODEL)
};

struct Failure {
  FailureKind kind = FailureKind::Index;
  int processor = -1;  // the failing processor (kControl or 0..31)
  Word address = 0;    // the failing instruction's
  Word value = 0;
  uint64_t t = 0;      // the step count T once the failing step is done
  // Breach: the second processor, the word and how.
  int other = -1;
  Word word = 0;
  BreachKind breach = BreachKind::Read;
};

// What the machine needs from the console above it.
class MachineIo {
 public:
  virtual ~MachineIo() = default;
  virtual void Write(std::string_view text) = 0;
  virtual void WriteNumber(int32_t value, int width) = 0;
  virtual void LineEnd() = 0;
  virtual void SetAttribute(Attribute attribute) = 0;
  virtual void ShowProcessor(int k) = 0;
  virtual void ShowTracePage() = 0;
  virtual DataRead ReadDataInteger() = 0;  // READINT's next integer
  virtual void ReadKeyboardLine() = 0;     // READLN's line, discarded
  // Told right after the machine's message line of a failure (before the
  // processor line or trace page that follows it).
  virtual void Failed(const Failure&) {}
};

// Sees every data-memory access an instruction makes through the machine's
// accessors: which processor (kControl or 0..31) read or wrote which word.
// Set by tools above the machine; the machine does not know who observes.
class AccessObserver {
 public:
  virtual ~AccessObserver() = default;
  virtual void Read(int processor, Word address) = 0;
  virtual void Write(int processor, Word address, Word old_value, Word new_value) = 0;
};

// The fast run loop's form of code memory (fast_run.h).
struct DecodedCode;

class Machine {
 public:
  explicit Machine(MachineIo& io);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  MachineIo& io;

  // kMemoryWords words, allocated once. Written only through WriteCode, so
  // that code decoded for fast runs knows when it is stale.
  std::vector<Word> code;
  std::vector<Word> data;  // kMemoryWords words, allocated once

  Word p = 0;
  // The step counter T and the counted assignments' work and steps: 64
  // bits, so that a long run's figures do not wrap.
  uint64_t t = 0;
  uint64_t seq_time = 0;
  uint64_t par_time = 0;
  Word max_processor = 0;
  bool accounting = false;
  // The processors of each counted assignment step, beside SeqTime/ParTime.
  AssignmentLog assignment_log;
  // Steps per opcode and stack peaks since PROGRAM, for STATS.
  RunStatistics run_statistics;
  RunMode run_mode = RunMode::Stop;
  Word stop_address = 0;
  int16_t shown_processor = kControl;

  int16_t control_stack_size = 0;
  int16_t control_stack_low = 0;
  int16_t control_stack_high = 0;
  int16_t elemental_area = 0;
  int16_t elemental_stack_size = 0;

  Word active_pattern = 0;
  std::array<int8_t, kElementalCount> active_list{};
  int16_t active_last = -1;  // index of the last entry; -1 when empty

  // The address of the instruction the current step executes (for reports).
  Word instruction_address = 0;
  // The processor whose operation is running (kControl or 0..31); set by
  // Step and by the instructions that walk the active processors.
  int current_processor = kControl;
  // Null unless a tool watches the accesses of the instructions.
  AccessObserver* access_observer = nullptr;
  // READINTs that found the data at its end (and stored 0).
  uint64_t reads_past_end = 0;
  // The first failure of the latest step that failed (its t tells which
  // step); none since the last reset.
  std::optional<Failure> failure;

  ProcessorRecord& Proc(int k) { return records_[static_cast<std::size_t>(k + 1)]; }
  const ProcessorRecord& Proc(int k) const { return records_[static_cast<std::size_t>(k + 1)]; }

  bool PatternEmpty() const { return active_pattern == 0; }
  int ActiveCount() const { return active_last + 1; }
  int Active(int i) const { return active_list[static_cast<std::size_t>(i)]; }
  // Re-derives the ActiveList from the ActivePattern, ascending.
  void RebuildActiveList();

  // The machine's part of a reset: registers, the active set, the control
  // processor's record and the first frame header. Files are the console's.
  void Reset();

  // Data memory: every read and write of an instruction comes through
  // these two, on behalf of current_processor. An access outside the memory
  // is not performed (a read yields 0) and marks an address fault for the
  // running operation.
  static constexpr bool InData(Word address) { return address < kMemoryWords; }
  Word Load(Word address) {
    if (InData(address)) {
      if (access_observer != nullptr) [[unlikely]] TellRead(address);
      return data[address];
    }
    address_fault_ = true;
    return 0;
  }
  void Store(Word address, Word value) {
    if (InData(address)) {
      if (access_observer != nullptr) [[unlikely]] TellWrite(address, value);
      data[address] = value;
    } else {
      address_fault_ = true;
    }
  }
  // True when all of the count words from first on lie inside DataMemory.
  static constexpr bool RangeInData(Word first, uint64_t count) {
    return count == 0 || (first < kMemoryWords && count <= kMemoryWords - first);
  }
  // Marks an address fault without an access (for loops bounded in advance).
  void MarkAddressFault() { address_fault_ = true; }

  // Stacks: a push stores at S + 1; the top is M[S].
  void Push(int k, Word value) {
    ProcessorRecord& r = Proc(k);
    r.s += 1;
    Store(r.s, value);
  }
  Word Top(int k) { return Load(Proc(k).s); }
  Word Pop(int k) {
    const Word value = Top(k);
    Proc(k).s -= 1;
    return value;
  }
  // Follows l static links from processor k's B (none for l <= 0).
  Word Frame(int k, Word level);

  // The one way code memory changes (loads, the line assembler): stores the
  // word and marks every decoded form of the code stale.
  void WriteCode(Word address, Word value) {
    if (!InCode(address)) return;
    code[address] = value;
    ++code_version_;
  }
  // Grows with every write to code memory.
  uint64_t code_version() const { return code_version_; }
  // Code decoded for fast runs, rebuilt lazily when code_version() has
  // moved on since it was built.
  std::unique_ptr<DecodedCode> decoded_code;

  // Code memory, read-only to the machine.
  static constexpr bool InCode(Word address) { return address < kMemoryWords; }
  std::optional<Word> CodeAt(Word address) const {
    if (!InCode(address)) return std::nullopt;
    return code[address];
  }

  void Stop() { run_mode = RunMode::Stop; }

  // Writes the run-time error report for processor k, stops the run and
  // shows the processor's line.
  void ReportRunError(int k, Word line, std::string_view message, FailureKind kind, Word value = 0);
  // Keeps the failure (the first of its step) and tells the console; called
  // after the failure's message line.
  void Failed(FailureKind kind, int k, Word value = 0);
  // Reports an address fault left by processor k's operation, once.
  void CheckAddressFault(int k);

 private:
  // Out of line, so that the accessors stay small enough to be inlined.
  void TellRead(Word address);
  void TellWrite(Word address, Word value);

  std::array<ProcessorRecord, kElementalCount + 1> records_{};
  bool address_fault_ = false;
  uint64_t code_version_ = 0;
};

// Executes the instruction at P.
void Step(Machine& m);

}  // namespace pram
