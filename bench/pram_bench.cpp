// Runs one code file as GO runs it, a given number of times, and reports
// the steps taken, the processor-operations they stand for (--ops) and the
// seconds the runs took. The benchmark script (bench/run) calls it under
// callgrind and on the clock.
//
//   pram_bench CODE.eje DATA REPEAT [--ops | --step] [--max-steps N]
//              [--model EREW|CREW|COMMON|ARBITRARY] [--watch ADDRESS] [--strict]
//
// --step runs every step through Step (as --ops does, without counting);
// --max-steps ends each run after N steps (a first run on a fresh machine).
// --model, --watch and --strict switch the console's checks on for the
// runs, as MODEL, WATCH and STRICT ON do (a breach or a watched change
// stops a run as in the console).
//
// Each repetition starts at P = 0 with DATA attached anew as the DataFile
// (- for none). The program's output is discarded.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/code_file.h"
#include "console/session.h"
#include "debug/access_model.h"
#include "machine/instruction_table.h"
#include "machine/run.h"
#include "platform/host_files.h"

namespace {

class NullTerminal final : public pram::Terminal {
 public:
  NullTerminal() : Terminal(false, false, false) {}

 protected:
  void Emit(std::string_view) override {}
  int ReadByte() override { return pram::kEndOfInput; }
};

// One operation per processor that executes a data or call-and-return step,
// one for every other step.
class OperationCounter final : public pram::StepObserver {
 public:
  void BeforeStep(pram::Machine& m) override {
    const auto word = m.CodeAt(m.p);
    int count = 1;
    if (word && pram::ValidOpcodeWord(*word) && !m.PatternEmpty()) {
      const auto kind = pram::Info(static_cast<int>(*word)).kind;
      if (kind == pram::InstructionClass::Data) count = m.ActiveCount();
      if (kind == pram::InstructionClass::CallReturn) count = m.ActiveCount() + 1;
    }
    operations += static_cast<uint64_t>(count);
  }
  bool AfterStep(pram::Machine&) override { return false; }
  uint64_t operations = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: pram_bench CODE.eje DATA REPEAT [--ops | --step] [--max-steps N] [--model M] "
                 "[--watch A] [--strict]\n");
    return 2;
  }
  const std::string code = argv[1];
  const std::string data = argv[2];
  const long repeat = std::atol(argv[3]);
  bool count_operations = false;
  bool through_step = false;
  uint64_t max_steps = UINT64_MAX;
  pram::AccessModel model = pram::AccessModel::Off;
  std::vector<pram::Word> watched;
  bool strict = false;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ops") == 0) count_operations = true;
    if (std::strcmp(argv[i], "--step") == 0) through_step = true;
    if (std::strcmp(argv[i], "--max-steps") == 0 && i + 1 < argc) max_steps = std::strtoull(argv[++i], nullptr, 10);
    if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) {
      const auto named = pram::ModelNamed(argv[++i]);
      if (!named) {
        std::fprintf(stderr, "pram_bench: no model %s\n", argv[i]);
        return 2;
      }
      model = *named;
    }
    if (std::strcmp(argv[i], "--watch") == 0 && i + 1 < argc) {
      watched.push_back(static_cast<pram::Word>(std::strtoul(argv[++i], nullptr, 10)));
    }
    if (std::strcmp(argv[i], "--strict") == 0) strict = true;
  }

  NullTerminal terminal;
  pram::Session session(terminal);
  session.ResetMachine();
  if (!pram::LoadCodeFile(session, 0, code, code)) return 1;
  pram::Machine& m = session.machine;
  session.history.SetBudget(0);
  if (model != pram::AccessModel::Off) {
    session.access_model.SetModel(model, false);
    session.AccessChecksChanged();
  }
  for (const pram::Word address : watched) session.debugger.watchpoints.Watch(address, address);
  if (!watched.empty()) session.debugger.WatchpointsChanged();
  if (strict) session.debugger.SetStrict(true);
  OperationCounter counter;
  if (count_operations || through_step) session.debugger.step_observers.Add(&counter);
  pram::RunLimits limits;
  limits.observer = session.debugger.RunObserver();
  limits.max_steps = max_steps;

  uint64_t steps = 0;
  double seconds = 0;
  for (long r = 0; r < repeat; ++r) {
    if (data != "-" && session.data_file.AttachFile(data) != pram::ReadStatus::Ok) return 1;
    m.p = 0;
    m.run_mode = pram::RunMode::Go;
    const auto start = std::chrono::steady_clock::now();
    steps += pram::RunCounted(m, limits).steps;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.Stop();
  }
  std::printf("steps %llu ops %llu seconds %.6f\n", static_cast<unsigned long long>(steps),
              static_cast<unsigned long long>(count_operations ? counter.operations : steps), seconds);
  return 0;
}
