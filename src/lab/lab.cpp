// The pram-lab command: options, the checks before any run, the sweep,
// then the table, the fits, the files and the grades.
#include "lab/lab.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <variant>

#include "format/data_file.h"
#include "lab/fit.h"
#include "lab/grade.h"
#include "lab/program_file.h"
#include "lab/report.h"
#include "lab/sweep.h"
#include "platform/host_files.h"
#include "platform/scripted_terminal.h"
#include "platform/version.h"

namespace pram {

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: pram-lab [options] PROGRAM DATA...\n"
    "Runs PROGRAM (.eje, .pasm, .pal) once on each DATA file, as the simulator\n"
    "runs it after INPUT DATA and GO, and prints one row of figures per run.\n"
    "\n"
    "options:\n"
    "  -j, --jobs N          runs at once (default: one per core)\n"
    "  --step-limit N        stop a run after N steps (default 1000000000)\n"
    "  --keys FILE           lines for READLN, and for READINT once the data is used up\n"
    "  --n first|name        n is the data file's first integer (default) or the\n"
    "                        first number in its name\n"
    "  --csv FILE            write the table as CSV\n"
    "  --fit FIGURE:FORM     least-squares fit FIGURE = a * FORM + b over the runs;\n"
    "                        FIGURE: par seq max cost; FORM: 1 logn log2n n nlogn n2 n3\n"
    "                        (log to base 2, log2n = (log n)^2); may be repeated\n"
    "  --svg FILE            plot Par Time and Seq Time (and the fits) against n\n"
    "  --plot cost           also plot the cost, MaxProcessor x Par Time\n"
    "  --expect DIR          grade each run's output against DIR/NAME.out (NAME: the\n"
    "                        data file's name without its extension); exit 1 on a FAIL\n"
    "  --model EREW|CREW|COMMON\n"
    "                        count each run's breaches of the access model; with\n"
    "                        --expect a breach fails the run\n"
    "  -h, --help            this text\n"
    "  --version             the version\n"
    "\n"
    "Exit status: 0, 1 when a graded run fails, 2 on an error in the arguments or files.\n";

struct FitRequest {
  Figure figure;
  Form form;
};

struct Options {
  std::string program;
  std::vector<std::string> data;
  int jobs = 0;
  uint64_t step_limit = kDefaultStepLimit;
  std::optional<std::string> keys;
  bool n_from_name = false;
  std::optional<std::string> csv;
  std::optional<std::string> svg;
  bool plot_cost = false;
  std::vector<FitRequest> fits;
  std::optional<std::string> expect;
  AccessModel model = AccessModel::Off;
};

struct UsageError {
  std::string message;
};

std::optional<uint64_t> ParseCount(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Parses the arguments; a UsageError names the first fault.
std::variant<Options, UsageError> ParseOptions(const std::vector<std::string>& arguments,
                                               bool& help, bool& version) {
  Options options;
  std::vector<std::string> positional;
  bool only_files = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    if (only_files || argument.size() < 2 || argument[0] != '-') {
      positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      only_files = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      help = true;
      return options;
    }
    if (argument == "--version") {
      version = true;
      return options;
    }
    std::optional<std::string> inline_value;
    if (const std::size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      inline_value = argument.substr(equals + 1);
      argument.resize(equals);
    }
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    static const char* const kWithValue[] = {"-j",     "--jobs", "--step-limit", "--keys", "--n",
                                             "--csv",  "--fit",  "--svg",        "--plot", "--expect",
                                             "--model"};
    if (std::find(std::begin(kWithValue), std::end(kWithValue), argument) == std::end(kWithValue)) {
      return UsageError{"unknown option '" + argument + "'"};
    }
    const auto given = value();
    if (!given) return UsageError{argument + " needs a value"};
    const std::string& text = *given;
    if (argument == "-j" || argument == "--jobs") {
      const auto jobs = ParseCount(text);
      if (!jobs || *jobs < 1 || *jobs > 4096) return UsageError{"-j needs a number of runs from 1 to 4096, not '" + text + "'"};
      options.jobs = static_cast<int>(*jobs);
    } else if (argument == "--step-limit") {
      const auto limit = ParseCount(text);
      if (!limit || *limit < 1) return UsageError{"--step-limit needs a positive number of steps, not '" + text + "'"};
      options.step_limit = *limit;
    } else if (argument == "--keys") {
      options.keys = text;
    } else if (argument == "--n") {
      if (text != "name" && text != "first") return UsageError{"--n takes 'name' or 'first', not '" + text + "'"};
      options.n_from_name = text == "name";
    } else if (argument == "--csv") {
      options.csv = text;
    } else if (argument == "--svg") {
      options.svg = text;
    } else if (argument == "--plot") {
      if (text != "cost") return UsageError{"--plot takes 'cost', not '" + text + "'"};
      options.plot_cost = true;
    } else if (argument == "--expect") {
      options.expect = text;
    } else if (argument == "--model") {
      const auto model = ModelNamed(text);
      if (!model || *model == AccessModel::Off) {
        return UsageError{"--model takes EREW, CREW or COMMON, not '" + text + "'"};
      }
      options.model = *model;
    } else if (argument == "--fit") {
      const std::size_t colon = text.find(':');
      if (colon == std::string::npos) return UsageError{"--fit takes FIGURE:FORM, not '" + text + "'"};
      const auto figure = ParseFigure(text.substr(0, colon));
      if (!figure) return UsageError{"unknown FIGURE '" + text.substr(0, colon) + "' in --fit (par, seq, max or cost)"};
      const auto form = ParseForm(text.substr(colon + 1));
      if (!form) return UsageError{"unknown FORM '" + text.substr(colon + 1) + "' in --fit (1, logn, log2n, n, nlogn, n2 or n3)"};
      options.fits.push_back({*figure, *form});
    }
  }
  if (positional.empty()) return UsageError{"no program given"};
  if (positional.size() < 2) return UsageError{"no data file given"};
  options.program = positional.front();
  options.data.assign(positional.begin() + 1, positional.end());
  return options;
}

// Whether the file can be read whole.
ReadStatus TryRead(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, bytes);
}

// n: the data file's first integer, or the first number in its name.
std::optional<int64_t> SizeOf(const std::string& path, bool from_name) {
  if (from_name) {
    const std::string name = fs::path(path).filename().string();
    const std::size_t first = name.find_first_of("0123456789");
    if (first == std::string::npos) return std::nullopt;
    const std::size_t end = std::min(name.find_first_not_of("0123456789", first), name.size());
    int64_t n = 0;
    const auto [ptr, error] = std::from_chars(name.data() + first, name.data() + end, n);
    if (error != std::errc()) return std::nullopt;
    return n;
  }
  ScriptedTerminal no_keyboard("");
  DataFile data(no_keyboard);
  if (data.AttachFile(path) != ReadStatus::Ok) return std::nullopt;
  const DataRead first = data.ReadInteger();
  if (first.status != DataReadStatus::Value) return std::nullopt;
  return Signed(first.value);
}

std::string ExpectedPath(const std::string& dir, const std::string& data) {
  return (fs::path(dir) / (fs::path(data).stem().string() + ".out")).string();
}

// "2 CREW breaches, the first: concurrent writes at P 45 by processors 3
// and 7 on word 120"
std::string BreachText(AccessModel model, const HeadlessRunResult& run) {
  std::string text = std::to_string(run.breaches) + " " + std::string(ModelName(model)) +
                     (run.breaches == 1 ? " breach" : " breaches");
  if (const auto& b = run.first_breach) {
    text += ", the first: " + std::string(BreachKindName(b->kind)) + " at P " +
            std::to_string(Signed(b->p)) + " by processors " + std::to_string(b->first) +
            " and " + std::to_string(b->second) + " on word " + std::to_string(Signed(b->word));
  }
  return text;
}

bool WriteOrComplain(const std::string& path, const std::string& text, std::ostream& err) {
  if (ReplaceFile(path, text)) return true;
  err << "pram-lab: error: cannot write " << path << "\n";
  return false;
}

}  // namespace

std::string_view LabUsage() { return kUsage; }

int RunLab(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  bool help = false;
  bool version = false;
  auto parsed = ParseOptions(arguments, help, version);
  if (help) {
    out << kUsage;
    return 0;
  }
  if (version) {
    out << VersionLine("pram-lab");
    return 0;
  }
  if (const auto* usage = std::get_if<UsageError>(&parsed)) {
    err << "pram-lab: error: " << usage->message << "\n" << "Try 'pram-lab --help'.\n";
    return 2;
  }
  const Options& options = std::get<Options>(parsed);

  // Everything is checked before the first run, so a mistake costs no time.
  const LabProgram program = LoadLabProgram(options.program);
  if (!program.errors.empty()) {
    for (const std::string& error : program.errors) err << error << "\n";
    err << "pram-lab: error: no runs: the program " << options.program << " cannot be used\n";
    return 2;
  }
  bool missing = false;
  for (const std::string& data : options.data) {
    if (const ReadStatus status = TryRead(data); status != ReadStatus::Ok) {
      err << "pram-lab: error: cannot read the data file " << data << ReadFailureSuffix(status) << "\n";
      missing = true;
    } else if (options.expect) {
      const std::string expected = ExpectedPath(*options.expect, data);
      if (const ReadStatus status = TryRead(expected); status != ReadStatus::Ok) {
        err << "pram-lab: error: no expected output " << expected << " for " << data
            << ReadFailureSuffix(status) << "\n";
        missing = true;
      }
    }
  }
  std::string keys;
  if (options.keys) {
    const ReadStatus status = ReadWholeFile(*options.keys, keys);
    if (status != ReadStatus::Ok) {
      err << "pram-lab: error: cannot read the keys file " << *options.keys
          << ReadFailureSuffix(status) << "\n";
      missing = true;
    }
  }
  if (missing) return 2;

  std::vector<HeadlessRunSetup> setups;
  for (const std::string& data : options.data) {
    HeadlessRunSetup setup{&program.code, data, options.keys ? &keys : nullptr, options.step_limit};
    setup.model = options.model;
    setups.push_back(setup);
  }
  std::vector<HeadlessRunResult> results = RunSweep(setups, options.jobs);

  std::vector<LabRow> rows;
  bool failed = false;
  for (std::size_t i = 0; i < results.size(); ++i) {
    LabRow row;
    row.data = options.data[i];
    row.n = SizeOf(row.data, options.n_from_name);
    row.run = std::move(results[i]);
    row.modelled = options.model != AccessModel::Off;
    if (options.expect) {
      std::string expected;
      ReadWholeFile(ExpectedPath(*options.expect, row.data), expected);
      row.graded = true;
      row.difference = FirstDifference(expected, row.run.output);
      // A run cut off by a limit fails, even if what it wrote so far matches.
      if (row.run.end == HeadlessEnd::StepLimit || row.run.end == HeadlessEnd::OutputLimit) {
        row.difference = "the run did not end: " + row.run.status;
      }
      if (row.run.breaches > 0) {
        const std::string breaches = BreachText(options.model, row.run);
        row.difference = row.difference ? *row.difference + "; " + breaches : breaches;
      }
      failed = failed || row.difference.has_value();
    }
    rows.push_back(std::move(row));
  }
  out << TableText(rows);

  std::vector<PlotFit> plot_fits;
  for (const FitRequest& request : options.fits) {
    std::vector<FitPoint> points;
    for (const LabRow& row : rows) {
      if (row.n && row.run.end == HeadlessEnd::EndProgram) {
        points.push_back({static_cast<double>(*row.n), FigureValue(row, request.figure)});
      }
    }
    const auto fit = FitForm(request.form, points);
    if (!fit) {
      out << "fit " << FigureName(request.figure) << ": no run that ended at ENDPROG has an n"
          << (request.form == Form::One || request.form == Form::N || request.form == Form::N2 ||
                      request.form == Form::N3
                  ? ""
                  : " of 1 or more")
          << "\n";
      continue;
    }
    out << FitLine(request.figure, request.form, *fit) << "\n";
    if (fit->max_relative_residual > kFitTolerance) {
      out << "  the " << FigureName(request.figure) << " figures do not follow the form "
          << FormName(request.form) << ": a residual is above 5%\n";
    }
    if (fit->points < rows.size()) {
      const std::size_t left_out = rows.size() - fit->points;
      out << "  " << left_out << (left_out == 1 ? " run" : " runs")
          << " left out: not ended at ENDPROG, no n, or n below 1 for a logarithm\n";
    }
    plot_fits.push_back({request.figure, request.form, *fit});
  }

  bool written = true;
  if (options.csv) written = WriteOrComplain(*options.csv, CsvText(rows), err) && written;
  if (options.svg) {
    const std::string title = fs::path(options.program).filename().string() + ": time against n";
    written = WriteOrComplain(*options.svg, PlotSvg(title, rows, plot_fits, options.plot_cost), err) && written;
  }
  if (!written) return 2;
  return failed ? 1 : 0;
}

}  // namespace pram
