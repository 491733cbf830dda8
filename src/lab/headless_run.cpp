// The headless run: the machine's calls back go to an in-memory terminal
// whose input is the keys, and READINT reads the data file as INPUT reads it.
#include "lab/headless_run.h"

#include "machine/fast_run.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <cstdio>
#include <optional>
#include <string_view>

#include "debug/designators.h"
#include "debug/failure_source.h"
#include "format/data_file.h"
#include "machine/instruction_table.h"
#include "machine/run.h"
#include "platform/scripted_terminal.h"
#include "tools/display.h"

namespace pram {

namespace {

// What the machine writes and reads in a headless run. Everything written
// is the run's output; what is written outside the input/output attribute
// (the stop messages and the processor line of a report) is also kept
// apart, for the run's status.
class HeadlessIo final : public MachineIo {
 public:
  HeadlessIo(const std::string* keys, std::size_t output_limit)
      : output_limit_(output_limit),
        terminal_(keys ? *keys : std::string(), ScriptedOptions{.input_terminal = true}),
        data_(terminal_),
        typed_data_(terminal_) {
    typed_data_.AttachStandardInput();
  }

  ReadStatus AttachData(const std::string& path) { return data_.AttachFile(path); }
  pram::Terminal& Terminal() { return terminal_; }
  std::string Output() { return terminal_.Output(); }
  const std::string& Messages() const { return messages_; }

  void Write(std::string_view text) override {
    Keep([&] { terminal_.Write(text); });
  }
  void WriteNumber(int32_t value, int width) override {
    Keep([&] { terminal_.WriteNumber(value, width); });
  }
  void LineEnd() override {
    Keep([&] { terminal_.LineEnd(); });
  }
  void SetAttribute(Attribute attribute) override {
    attribute_ = attribute;
    terminal_.SetAttribute(attribute);
  }
  void ShowProcessor(int k) override {
    Keep([&] { pram::ShowProcessor(terminal_, *machine, k); });
  }
  // The trace page is for a user at the console (and pauses for a key
  // after 20 lines); a headless run shows none.
  void ShowTracePage() override {}
  DataRead ReadDataInteger() override {
    const DataRead read = data_.ReadInteger();
    if (read.status != DataReadStatus::End) return read;
    return typed_data_.ReadInteger();
  }
  void ReadKeyboardLine() override { terminal_.ReadLine(LineKind::Value); }
  // The first failure in the program's terms, read while the machine is as
  // the failure left it.
  void Failed(const Failure& failure) override {
    if (source_map != nullptr && failure_line_.empty()) failure_line_ = FailureSourceLine(*machine, *source_map, failure);
  }
  const std::string& FailureLine() const { return failure_line_; }

  bool OutputFull() const { return output_full_; }

  Machine* machine = nullptr;
  const SourceMap* source_map = nullptr;

 private:
  template <typename WriteFn>
  void Keep(WriteFn write) {
    if (output_full_) return;
    const std::size_t before = terminal_.Output().size();
    write();
    const std::string& output = terminal_.Output();
    if (attribute_ != Attribute::InputOutput) messages_.append(output, before);
    if (output.size() > output_limit_) {
      output_full_ = true;
      machine->Stop();
    }
  }

  std::size_t output_limit_;
  ScriptedTerminal terminal_;
  DataFile data_;
  DataFile typed_data_;  // READINT on the keys once the data file is used up
  Attribute attribute_ = Attribute::Normal;
  std::string messages_;
  bool output_full_ = false;
  std::string failure_line_;
};

// The first line of the messages holding more than blanks, without its
// line end and trailing blanks.
std::string FirstMessageLine(std::string_view messages) {
  std::size_t at = 0;
  while (at < messages.size()) {
    std::size_t end = messages.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = messages.size();
    std::string_view line = messages.substr(at, end - at);
    const std::size_t last = line.find_last_not_of(' ');
    if (last != std::string_view::npos) return std::string(line.substr(0, last + 1));
    at = end + 1;
  }
  return {};
}

// "sort.pal:14" for the instruction at address, where the map gives a line.
std::string SourceLineOf(const SourceMap* map, Word address) {
  if (map == nullptr) return {};
  const auto line = map->LineAt(address);
  if (!line) return {};
  return std::string(SourceMap::ShortName(*line->file)) + ":" + std::to_string(line->line);
}

// The access-model checks of a counted run, and the first breach in the
// console's words: the checker reports the first breach as the console's
// MODEL does (to a terminal of its own, the source line and the variable
// named where the map knows them) and only counts the rest.
class FirstBreachReport final : public StepObserver {
 public:
  FirstBreachReport(AccessModel model, uint32_t seed, const SourceMap* map, const Machine& m)
      : checker_(messages_), model_(model) {
    checker_.SetSeed(seed);
    checker_.SetModel(model, model == AccessModel::Arbitrary);
    if (map != nullptr) {
      checker_.line_of = [map, &m](Word at) {
        const Designators names(*map, m);
        return names.Known(at) ? names.LineOf(at) : SourceLineOf(map, at);
      };
      checker_.name_of = [map, &m](Word word, Word at) { return Designators(*map, m).NameOf(word, at); };
      checker_.explain = [map, &m](const Failure& failure) { return FailureSourceLine(m, *map, failure); };
    }
  }

  AccessModelChecker& Checker() { return checker_; }
  const std::string& Text() const { return text_; }
  const std::string& Explanation() const { return explanation_; }

  void BeforeStep(Machine& m) override { checker_.BeforeStep(m); }
  bool AfterStep(Machine& m) override {
    if (checker_.AfterStep(m) && text_.empty()) {
      // The message, and the line in the source's terms after it.
      const std::string& report = messages_.Output();
      text_ = FirstMessageLine(report);
      if (!text_.empty() && text_.back() == '.') text_.pop_back();
      const std::size_t second = report.find('\n');
      if (second != std::string::npos) explanation_ = FirstMessageLine(report.substr(second + 1));
      explanation_.erase(0, explanation_.find_first_not_of(' '));
      checker_.SetModel(model_, true);
    }
    return false;  // counted runs go on
  }

 private:
  ScriptedTerminal messages_{""};
  AccessModelChecker checker_;
  AccessModel model_;
  std::string text_;
  std::string explanation_;
};

// Runs until the machine stops or a limit runs out. With a time-out the run
// goes in slices of steps, the clock read between them; a slice is sized
// to take some milliseconds, so the reading costs nothing to speak of and
// the time-out is kept to a few milliseconds.
RunEnd RunWithinLimits(Machine& m, RunLimits limits, uint64_t step_limit, std::optional<double> timeout,
                       bool& timed_out) {
  timed_out = false;
  if (!timeout) {
    limits.max_steps = step_limit;
    return Run(m, limits);
  }
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const auto allowed = std::chrono::duration<double>(*timeout);
  uint64_t left = step_limit;
  uint64_t slice = uint64_t{1} << 12;
  for (;;) {
    limits.max_steps = std::min(slice, left);
    const Clock::time_point before = Clock::now();
    const RunOutcome outcome = RunCounted(m, limits);
    left -= outcome.steps;
    if (outcome.end != RunEnd::StepLimit) return outcome.end;
    if (left == 0) return RunEnd::StepLimit;
    const Clock::time_point now = Clock::now();
    if (now - start >= allowed) {
      timed_out = true;
      return RunEnd::StepLimit;
    }
    if (now - before < std::chrono::milliseconds(5) && slice < (uint64_t{1} << 32)) slice *= 2;
  }
}

}  // namespace

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", seconds);
  return text;
}

namespace {

// decoded: the decoded form of `code` (null: none), taken over by the
// run's machine and handed back at its end.
HeadlessRunResult RunMeasured(const HeadlessRunSetup& setup, std::vector<Word>* code_before,
                              std::unique_ptr<DecodedCode>* decoded) {
  HeadlessRunResult result;
  HeadlessIo io(setup.keys, setup.output_limit);
  Machine m(io);
  io.machine = &m;
  io.source_map = setup.source_map;
  m.Reset();
  const std::vector<Word>& code = *setup.code;
  for (std::size_t a = 0; a < code.size() && a < m.code.size(); ++a) {
    m.WriteCode(static_cast<Word>(a), code[a]);
  }
  // The code decoded before, where it is this code (the words are all
  // that decoding reads of the machine).
  if (decoded != nullptr && *decoded != nullptr && *code_before == code) {
    m.decoded_code = std::move(*decoded);
    m.decoded_code->code_version = m.code_version();
  }
  struct HandBack {
    Machine& m;
    const std::vector<Word>& code;
    std::vector<Word>* code_before;
    std::unique_ptr<DecodedCode>* decoded;
    // Runs on the way out of a failed run too, so it may not throw: with no
    // room to copy the code it was decoded from, the decoded form is not
    // kept, and the next run decodes anew.
    ~HandBack() {
      if (decoded == nullptr || m.decoded_code == nullptr) return;
      try {
        if (*code_before != code) *code_before = code;
        *decoded = std::move(m.decoded_code);
      } catch (const std::bad_alloc&) {
        code_before->clear();
        decoded->reset();
      }
    }
  } hand_back{m, code, code_before, decoded};
  if (const ReadStatus status = io.AttachData(setup.data_path); status != ReadStatus::Ok) {
    result.status = "cannot read the data file" + ReadFailureSuffix(status);
    return result;
  }
  m.run_mode = RunMode::Go;
  RunLimits limits;
  // The checker never stops the run; it names the first breach and counts all.
  std::optional<FirstBreachReport> checks;
  if (setup.model != AccessModel::Off) {
    checks.emplace(setup.model, setup.seed, setup.source_map, m);
    m.access_observer = &checks->Checker();
    limits.observer = &*checks;
  }
  bool timed_out = false;
  const RunEnd end = RunWithinLimits(m, limits, setup.step_limit, setup.timeout, timed_out);
  result.output = io.Output();
  result.steps = m.t;
  result.max_processor = m.max_processor;
  result.seq_time = m.seq_time;
  result.par_time = m.par_time;
  result.brent = BrentTable(m.assignment_log);
  result.breaches = m.run_statistics.Breaches();
  if (m.run_statistics.breach_places > 0) result.first_breach = m.run_statistics.first_breaches[0];
  if (checks) {
    result.breach_text = checks->Text();
    result.breach_explanation = checks->Explanation();
  }
  result.failure_explanation = io.FailureLine();
  result.failure_explanation.erase(0, result.failure_explanation.find_first_not_of(' '));
  if (timed_out) {
    result.end = HeadlessEnd::TimedOut;
    result.status = "timed out after " + SecondsText(*setup.timeout) + " s";
    return result;
  }
  if (end == RunEnd::StepLimit) {
    result.end = HeadlessEnd::StepLimit;
    result.status = "step limit " + std::to_string(setup.step_limit);
    return result;
  }
  if (end == RunEnd::Interrupted) {
    result.end = HeadlessEnd::Interrupted;
    result.status = "interrupted";
    return result;
  }
  if (io.OutputFull()) {
    result.end = HeadlessEnd::OutputLimit;
    result.status = "output over " + std::to_string(setup.output_limit) + " bytes";
    return result;
  }
  result.status = FirstMessageLine(io.Messages());
  const auto opcode = m.CodeAt(m.instruction_address);
  if (result.status.empty() && opcode == static_cast<Word>(Opcode::ENDPROG)) {
    result.end = HeadlessEnd::EndProgram;
    result.status = "ENDPROG";
  } else if (result.status.empty()) {
    result.status = "stopped";
  }
  if (result.end != HeadlessEnd::EndProgram) {
    result.stop_address = m.instruction_address;
    result.stop_line = SourceLineOf(setup.source_map, m.instruction_address);
  }
  return result;
}

}  // namespace

HeadlessRunResult RunHeadless(const HeadlessRunSetup& setup) {
  const auto started = std::chrono::steady_clock::now();
  HeadlessRunResult result = RunMeasured(setup, nullptr, nullptr);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

HeadlessRunner::HeadlessRunner() = default;
HeadlessRunner::~HeadlessRunner() = default;

HeadlessRunResult HeadlessRunner::Run(const HeadlessRunSetup& setup) {
  const auto started = std::chrono::steady_clock::now();
  HeadlessRunResult result = RunMeasured(setup, &code_, &decoded_);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return result;
}

}  // namespace pram
