// One run of a program with no console: a fresh machine, the code at 0,
// a data file for READINT, GO, and what the run wrote and measured.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debug/access_model.h"
#include "debug/profile.h"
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
};

enum class HeadlessEnd {
  EndProgram,  // ENDPROG
  Stopped,     // any other stop; status holds its message
  StepLimit,   // the step limit ran out first
  OutputLimit,  // the run wrote more than its output limit
  Interrupted,  // Ctrl-C stopped it, or it never started
};

struct HeadlessRunResult {
  HeadlessEnd end = HeadlessEnd::Stopped;
  // "ENDPROG", the stop's message, "step limit N" or "output over N bytes".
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
};

HeadlessRunResult RunHeadless(const HeadlessRunSetup& setup);

}  // namespace pram
