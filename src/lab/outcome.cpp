// The reasons and statuses of runs and programs. A run can fail in several
// ways at once (cut off and wrong, wrong and in breach): its reason names
// each, the cause first, and its status is the gravest.
#include "lab/outcome.h"

#include <algorithm>
#include <cstdio>

namespace pram {

namespace {

// A run's status when it fails in several ways: the first of these.
constexpr RunStatus kGravest[] = {
    RunStatus::RunTimeError, RunStatus::TimedOut,        RunStatus::StepLimit,   RunStatus::OutputLimit,
    RunStatus::Breach,       RunStatus::DependsOnWinner, RunStatus::WrongOutput,
};

int Gravity(RunStatus status) {
  const auto* at = std::find(std::begin(kGravest), std::end(kGravest), status);
  return static_cast<int>(at - std::begin(kGravest));
}

std::string Joined(const std::optional<std::string>& text, const std::string& more) {
  return text ? *text + "; " + more : more;
}

// The numbers of the machine's run-time error report, "Error. Processor :
// 3 N   3 -> Linea   27 :  Index out of Range.": the processor and the
// message. None for other stops ("Stack Control overflow.").
struct ReportedError {
  int processor;
  std::string message;
};

std::optional<ReportedError> ParseErrorReport(const std::string& line) {
  const std::string head = "Error. Processor : ";
  if (line.rfind(head, 0) != 0) return std::nullopt;
  int processor = 0;
  int consumed = 0;
  if (std::sscanf(line.c_str() + head.size(), "%d%n", &processor, &consumed) != 1) return std::nullopt;
  const std::size_t message = line.find(" : ", head.size() + static_cast<std::size_t>(consumed));
  if (message == std::string::npos) return std::nullopt;
  std::string text = line.substr(message + 3);
  text.erase(0, text.find_first_not_of(' '));
  return ReportedError{processor, text};
}

// "run-time error at sort.pal:14 on processor 3: Index out of Range."; the
// place is the instruction's source line, else its address.
std::string RunTimeErrorText(const HeadlessRunResult& run) {
  std::string text = "run-time error at ";
  if (!run.stop_line.empty()) {
    text += run.stop_line;
  } else if (run.stop_address) {
    text += "P " + std::to_string(Signed(*run.stop_address));
  }
  const auto reported = ParseErrorReport(run.status);
  const std::string message = reported ? reported->message : run.status;
  // The simulator's line after the error names the function and what was
  // accessed: "at oob.pal:14 in main: x[i - d] with index -1 on processor 0".
  const std::string& explained = run.failure_explanation;
  if (explained.rfind("at ", 0) == 0 && explained.find(": ") != std::string::npos) {
    const std::size_t colon = explained.find(": ");
    return "run-time error " + explained.substr(0, colon) + ": " + message + " " + explained.substr(colon + 2);
  }
  if (!explained.empty()) return text + ": " + message + " " + explained;
  if (reported) {
    text += reported->processor < 0 ? " on the control processor" : " on processor " + std::to_string(reported->processor);
  }
  return text + ": " + message;
}

// The simulator's line after a breach, without the place the breach's
// own line named already: "in main: busy writes busy on processors 0 and 1".
std::string BreachExplanation(const HeadlessRunResult& run) {
  std::string explained = run.breach_explanation;
  if (explained.empty()) return "";
  // "CREW conflict at clash.pal:15 (P 134): ..." names the place first.
  const std::string conflict = " conflict at ";
  const std::size_t at = run.breach_text.find(conflict);
  if (at != std::string::npos) {
    const std::size_t from = at + conflict.size();
    const std::string place = run.breach_text.substr(from, run.breach_text.find(' ', from) - from);
    if (explained.rfind("at " + place + " ", 0) == 0) explained.erase(0, place.size() + 4);
  }
  return explained;
}

// "2 CREW breaches, the first: CREW conflict at s20.pal:13 (P 137):
// processors 0 and 1 write t (word 6)"
std::string BreachText(AccessModel model, const HeadlessRunResult& run) {
  std::string text = std::to_string(run.breaches) + " " + std::string(ModelName(model)) +
                     (run.breaches == 1 ? " breach" : " breaches");
  if (!run.breach_text.empty()) {
    const std::string explained = BreachExplanation(run);
    return text + ", the first: " + run.breach_text + (explained.empty() ? "" : "; " + explained);
  }
  if (const auto& b = run.first_breach) {
    text += ", the first: " + std::string(BreachKindName(b->kind)) + " at P " + std::to_string(Signed(b->p)) +
            " by processors " + std::to_string(b->first) + " and " + std::to_string(b->second) + " on word " +
            std::to_string(Signed(b->word));
  }
  return text;
}

// The gravest status of the finished rows, Passed when none failed.
RunStatus GravestOf(const std::vector<const LabRow*>& rows) {
  RunStatus status = RunStatus::Passed;
  for (const LabRow* row : rows) {
    if (!row->finished || row->status == RunStatus::Passed) continue;
    if (status == RunStatus::Passed || Gravity(row->status) < Gravity(status)) status = row->status;
  }
  return status;
}

std::string Percent(double fraction) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f%%", fraction * 100);
  return text;
}

// A line of a run's output as a winner's mark shows it, without its CR.
std::string Quoted(std::optional<std::string> line) {
  if (!line) return "nothing more";
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return "\"" + *line + "\"";
}

}  // namespace

// Under ARBITRARY: how a seed's run differs from the first seed's, if it does.
std::optional<std::string> WinnerDependence(const HeadlessRunResult& first, uint32_t seed,
                                            const HeadlessRunResult& other) {
  const std::string prefix = "depends on the winner: seed " + std::to_string(seed);
  if (const auto difference = CompareOutputs(first.output, other.output, Comparison::Exact)) {
    return prefix + " wrote " + Quoted(difference->got) + ", seed 1 " + Quoted(difference->expected);
  }
  if (first.status != other.status) return prefix + " ended \"" + other.status + "\", seed 1 \"" + first.status + "\"";
  const std::pair<const char*, std::pair<uint64_t, uint64_t>> figures[] = {
      {"Par Time", {other.par_time, first.par_time}},
      {"Seq Time", {other.seq_time, first.seq_time}},
      {"MaxProcessor", {other.max_processor, first.max_processor}},
      {"steps", {other.steps, first.steps}},
  };
  for (const auto& [name, values] : figures) {
    if (values.first != values.second) {
      return prefix + " had " + name + " " + std::to_string(values.first) + ", seed 1 " +
             std::to_string(values.second);
    }
  }
  return std::nullopt;
}

std::string EndReason(const HeadlessRunResult& run) {
  switch (run.end) {
    case HeadlessEnd::StepLimit:
    case HeadlessEnd::TimedOut:
    case HeadlessEnd::OutputLimit: return "the run did not end: " + run.status;
    case HeadlessEnd::Stopped: return RunTimeErrorText(run);
    case HeadlessEnd::EndProgram:
    case HeadlessEnd::Interrupted: break;
  }
  return "";
}

void JudgeRow(LabRow& row, const LabOptions& options, const std::string* expected) {
  const HeadlessRunResult& run = row.run;
  std::vector<RunStatus> faults;
  // Why the run did not end well comes first: it explains its output.
  switch (run.end) {
    case HeadlessEnd::EndProgram: break;
    case HeadlessEnd::StepLimit:
    case HeadlessEnd::TimedOut:
    case HeadlessEnd::OutputLimit:
      // A run cut off by a limit fails, even if what it wrote so far matches.
      row.difference = EndReason(run);
      faults.push_back(run.end == HeadlessEnd::StepLimit  ? RunStatus::StepLimit
                       : run.end == HeadlessEnd::TimedOut ? RunStatus::TimedOut
                                                          : RunStatus::OutputLimit);
      break;
    case HeadlessEnd::Stopped:
      row.difference = EndReason(run);
      faults.push_back(RunStatus::RunTimeError);
      break;
    case HeadlessEnd::Interrupted: break;
  }
  if (expected != nullptr) {
    row.graded = true;
    if (const auto difference = CompareOutputs(*expected, run.output, options.comparison)) {
      row.difference = Joined(row.difference, difference->Summary());
      row.detail = difference->Shown();
      faults.push_back(RunStatus::WrongOutput);
    }
  }
  if (run.breaches > 0 && row.modelled) {
    row.difference = Joined(row.difference, BreachText(options.model, run));
    faults.push_back(RunStatus::Breach);
  }
  if (row.depends) {
    row.difference = Joined(row.difference, *row.depends);
    faults.push_back(RunStatus::DependsOnWinner);
  }
  row.status = RunStatus::Passed;
  for (const RunStatus fault : faults) {
    if (row.status == RunStatus::Passed || Gravity(fault) < Gravity(row.status)) row.status = fault;
  }
}

std::vector<FitPoint> PointsOf(const std::vector<const LabRow*>& rows, Figure figure) {
  std::vector<FitPoint> points;
  for (const LabRow* row : rows) {
    if (row->finished && row->n && row->run.end == HeadlessEnd::EndProgram) {
      points.push_back({static_cast<double>(*row->n), FigureValue(*row, figure)});
    }
  }
  return points;
}

std::vector<ProgramResult> JudgePrograms(const std::vector<LabRow>& rows, const LabOptions& options,
                                         bool interrupted) {
  std::vector<ProgramResult> programs;
  for (const LabRow& row : rows) {
    if (programs.empty() || programs.back().rows.front()->program_index != row.program_index) {
      programs.push_back({});
      programs.back().name = options.programs[row.program_index];
    }
    programs.back().rows.push_back(&row);
  }
  for (ProgramResult& program : programs) {
    const std::size_t tests = program.CompileError() ? options.data.size() : program.rows.size();
    program.max_score = options.points * static_cast<double>(tests + options.bounds.size());
    if (program.CompileError()) {
      program.status = RunStatus::CompileError;
      continue;
    }
    for (const LabRow* row : program.rows) {
      if (row->finished && row->status == RunStatus::Passed) program.score += options.points;
    }
    program.status = GravestOf(program.rows);
    if (interrupted) continue;
    for (const GrowthBound& bound : options.bounds) {
      program.bounds.push_back(JudgeBound(bound, PointsOf(program.rows, bound.figure)));
      if (program.bounds.back().holds) program.score += options.points;
    }
    const bool bound_failed = std::any_of(program.bounds.begin(), program.bounds.end(),
                                          [](const BoundVerdict& b) { return !b.holds; });
    if (program.status == RunStatus::Passed && bound_failed) program.status = RunStatus::Bound;
  }
  return programs;
}

std::string BoundLine(const BoundVerdict& verdict) {
  const std::string name = "bound " + std::string(FigureName(verdict.bound.figure)) + ":" +
                           std::string(FormName(verdict.bound.form));
  if (!verdict.judged) return name + " FAILS: " + verdict.text;
  return name + (verdict.holds ? " holds: " : " FAILS: ") + verdict.text + " (" +
         FittedFormula(verdict.winner->form, verdict.winner->fit) + ", normalised rms error " +
         Percent(verdict.winner->fit.normalised_rms) + ")";
}

std::string SummaryLine(const ProgramResult& program, const LabOptions& options) {
  std::string line = program.name + ": ";
  if (program.CompileError()) {
    const std::optional<std::string>& errors = program.rows.front()->detail;
    std::string first = errors ? errors->substr(0, errors->find('\n')) : std::string();
    return line + "compile error" + (first.empty() ? "" : ", the first: " + first);
  }
  std::size_t failed = 0, ended = 0, depends = 0, finished = 0;
  uint64_t breaches = 0;
  for (const LabRow* row : program.rows) {
    if (!row->finished) continue;
    ++finished;
    failed += row->difference.has_value();
    ended += row->run.end == HeadlessEnd::EndProgram;
    breaches += row->run.breaches;
    depends += row->depends.has_value();
  }
  if (options.expect) {
    line += std::to_string(finished - failed) + " passed, " + std::to_string(failed) + " failed";
  } else {
    line += std::to_string(ended) + " of " + std::to_string(finished) + " ended at ENDPROG";
  }
  if (options.model == AccessModel::Arbitrary) {
    line += ", " + std::to_string(depends) + (depends == 1 ? " depends" : " depend") + " on the winner";
  } else if (options.model != AccessModel::Off) {
    line += ", " + std::to_string(breaches) + " model " + (breaches == 1 ? "breach" : "breaches");
  }
  const GrowthEstimate estimate = EstimateGrowth(PointsOf(program.rows, Figure::Par));
  if (const FormFit* best = estimate.Winner()) {
    line += ", par " + std::string(best->fit.max_relative_residual > kFitTolerance ? "nearest " : "fits ") +
            FittedFormula(best->form, best->fit) + " (max relative residual " +
            Percent(best->fit.max_relative_residual) + ")";
  } else {
    line += ", par not fitted (no run with an n ended at ENDPROG)";
  }
  for (const BoundVerdict& bound : program.bounds) line += ", " + bound.text;
  return line;
}

}  // namespace pram
