// One run of a program with no console: a fresh machine, the code at 0,
// a data file for READINT, GO, and what the run wrote and measured.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debug/access_model.h"
#include "debug/profile.h"
#include "debug/source_map.h"
#include "machine/machine.h"

namespace pram {

constexpr uint64_t kDefaultStepLimit = 1'000'000'000;
// A run that writes more bytes than its output limit is stopped, so that a
// program writing without end cannot use up the memory of a sweep.
constexpr std::size_t kDefaultOutputLimit = std::size_t{16} << 20;

struct HeadlessRunSetup {
  const std::vector<Word>* code = nullptr;  // the words from address 0 on
  std::string data_path;                    // READINT's file
  // The lines READLN reads, and where READINT goes on once the data file
  // is used up (empty: READLN reads empty lines, READINT then reads 0).
  const std::string* keys = nullptr;
  uint64_t step_limit = kDefaultStepLimit;
  std::size_t output_limit = kDefaultOutputLimit;
  // A model other than Off counts the run's breaches of it (the run goes on).
  AccessModel model = AccessModel::Off;
  uint32_t seed = 1;  // ARBITRARY's
  // Wall-clock seconds the run may take (none: no limit).
  std::optional<double> timeout = std::nullopt;
  // What a map says of the code: the reasons then name source lines and
  // variables. Shared by the runs of one program, read only.
  const SourceMap* source_map = nullptr;
};

enum class HeadlessEnd {
  EndProgram,  // ENDPROG
  Stopped,     // any other stop; status holds its message
  StepLimit,   // the step limit ran out first
  TimedOut,    // the time-out ran out first
  OutputLimit,  // the run wrote more than its output limit
  Interrupted,  // Ctrl-C stopped it, or it never started
};

struct HeadlessRunResult {
  HeadlessEnd end = HeadlessEnd::Stopped;
  // "ENDPROG", the stop's message, "step limit N", "timed out after S s"
  // or "output over N bytes".
  std::string status;
  std::string output;  // every byte the run wrote, CR LF line ends
  uint64_t steps = 0;  // T
  Word max_processor = 0;
  uint64_t seq_time = 0;
  uint64_t par_time = 0;
  // The time on p = 1, 2, 4, ..., 32 processors beside Brent's bound, as
  // the profile gives them.
  std::vector<BrentRow> brent;
  uint64_t breaches = 0;                // of the setup's model
  std::optional<Breach> first_breach;  // the first of them
  // The first breach as the console reports it, without its period:
  // "CREW conflict at s20.pal:13 (P 137): processors 0 and 1 write t (word 6)".
  std::string breach_text;
  // The lines the simulator adds after a breach and after a run-time error
  // where a map covers the code, without their indent: "at clash.pal:15 in
  // main: ...", "stack overflow in f at rec.pal:5 (...)"; else empty.
  std::string breach_explanation;
  std::string failure_explanation;
  // A stop other than ENDPROG: the instruction that stopped the run, and
  // its source line where a map gives one ("sort.pal:14").
  std::optional<Word> stop_address;
  std::string stop_line;
  double seconds = 0;  // the run's wall-clock time
};

// "2", "2.5": seconds as a person writes them.
std::string SecondsText(double seconds);

HeadlessRunResult RunHeadless(const HeadlessRunSetup& setup);

// Runs one after another on one thread, each on a fresh machine as
// RunHeadless makes it, but for the code decoded for the fast loop: a run
// of the same code as the one before takes over its decoded form, so
// that a sweep decodes a program once per thread instead of once a run.
class HeadlessRunner {
 public:
  HeadlessRunner();
  ~HeadlessRunner();
  HeadlessRunner(const HeadlessRunner&) = delete;
  HeadlessRunner& operator=(const HeadlessRunner&) = delete;
  HeadlessRunResult Run(const HeadlessRunSetup& setup);

 private:
  std::vector<Word> code_;  // the last run's code
  std::unique_ptr<DecodedCode> decoded_;
};

}  // namespace pram
