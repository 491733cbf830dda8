// The pram-lab command: options, the checks before any run, the sweep,
// then the table, the fits, the files and the grades.
#include "lab/lab.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <variant>

#include "format/data_file.h"
#include "format/number_syntax.h"
#include "lab/fit.h"
#include "lab/grade.h"
#include "lab/png.h"
#include "lab/program_file.h"
#include "lab/report.h"
#include "lab/sweep.h"
#include "platform/host_files.h"
#include "platform/interrupt.h"
#include "platform/scripted_terminal.h"
#include "platform/version.h"

namespace pram {

namespace {

namespace fs = std::filesystem;

// Both --help and LabUsage give this text. The defaults in it are typed out by hand: 1000000000
// repeats kDefaultStepLimit and the 2 of --seeds repeats the value_or(2) in RunLab, so a change to
// either must be made here too.
constexpr const char* kUsage =
    "usage: pram-lab [options] PROGRAM DATA...\n"
    "       pram-lab [options] PROGRAM... -- DATA...\n"
    "Runs PROGRAM (.eje, .pasm, .pal) once on each DATA file, as the simulator\n"
    "runs it after INPUT DATA and GO, and prints one row of figures per run.\n"
    "With --, every name before it is a program and every name after it a data\n"
    "file: each program runs on every data file, and a summary follows.\n"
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
    "                        clogn clog2n (log to base 2, log2n = (log n)^2, clogn =\n"
    "                        ceil(log n), clog2n = clogn^2), or auto: every form, the\n"
    "                        best two shown; may be repeated\n"
    "  --svg FILE            plot Par Time and Seq Time (and the fits) against n\n"
    "  --png FILE            the same plot as a PNG picture\n"
    "  --log-x, --log-y      a logarithmic n axis, time axis (default: linear)\n"
    "  --plot cost           also plot the cost, MaxProcessor x Par Time\n"
    "  --expect DIR          grade each run's output against DIR/NAME.out (NAME: the\n"
    "                        data file's name without its extension) line by line:\n"
    "                        LF and CR LF alike, empty lines at the end ignored;\n"
    "                        exit 1 on a FAIL\n"
    "  --exact               grade byte for byte (the runs end lines with CR LF)\n"
    "  --junit FILE          write the runs as a JUnit XML report\n"
    "  --model EREW|CREW|COMMON\n"
    "                        count each run's breaches of the access model; with\n"
    "                        --expect a breach fails the run\n"
    "  --model ARBITRARY     run as an arbitrary CRCW machine: of the writers of\n"
    "                        different values to one word a random one wins\n"
    "  --seeds K             under ARBITRARY, run each data file with seeds 1..K\n"
    "                        (default 2) and mark a run whose output or figures\n"
    "                        differ between seeds; with --expect such a run fails\n"
    "  -h, --help            this text\n"
    "  --version             the version\n"
    "\n"
    "Exit status: 0, 1 when a graded run fails (or one of several programs cannot\n"
    "be used), 2 on an error in the arguments or files, 130 when Ctrl-C stopped\n"
    "the sweep (the finished rows are shown).\n";

// One --fit option. ParseOptions leaves form empty just for the word auto and refuses an unknown
// form, so WriteFits can take an empty form as the order to rank them.
struct FitRequest {
  Figure figure;
  std::optional<Form> form;  // none: auto
};

// What ParseOptions read from the command line. When help or version is set the struct is returned
// half filled and without the final checks, so RunLab must look at those two flags before it uses
// any field.
struct Options {
  std::vector<std::string> programs;
  bool several = false;  // the programs were given before --
  std::vector<std::string> data;
  // 0 stands for no -j at all, since the option itself takes 1 to 4096; RunSweep gets the value as
  // it is.
  int jobs = 0;
  uint64_t step_limit = kDefaultStepLimit;
  std::optional<std::string> keys;
  bool n_from_name = false;
  std::optional<std::string> csv;
  std::optional<std::string> svg;
  std::optional<std::string> png;
  PlotAxes axes;
  bool plot_cost = false;
  std::vector<FitRequest> fits;
  std::optional<std::string> expect;
  Comparison comparison = Comparison::Lines;
  std::optional<std::string> junit;
  AccessModel model = AccessModel::Off;
  // Left empty when --seeds is absent, so that ParseOptions can refuse the option without
  // ARBITRARY while RunLab still fills in a default of 2 with it.
  std::optional<uint32_t> seeds;
};

struct UsageError {
  std::string message;
};

std::optional<uint64_t> ParseCount(std::string_view text) { return ParseDecimal<uint64_t>(text); }

// Parses the arguments; a UsageError names the first fault.
std::variant<Options, UsageError> ParseOptions(const std::vector<std::string>& arguments,
                                               bool& help, bool& version) {
  Options options;
  std::vector<std::string> positional;
  bool after_separator = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    // An empty argument and a lone "-" count as names because they are shorter than two
    // characters. After the separator even a name with a dash is a data file: in "a.pal -- -x.dat"
    // the data file is "-x.dat".
    if (after_separator || argument.size() < 2 || argument[0] != '-') {
      (after_separator ? options.data : positional).push_back(argument);
      continue;
    }
    // Only the first "--" gets here; a second one is caught by the test above and becomes a data
    // file name.
    if (argument == "--") {
      after_separator = true;
      continue;
    }
    // Help and version end the parsing at once, so they need no program or data file. A fault in
    // an earlier argument has already returned its UsageError, and later arguments are not looked
    // at.
    if (argument == "-h" || argument == "--help") {
      help = true;
      return options;
    }
    if (argument == "--version") {
      version = true;
      return options;
    }
    // These three take no value and are not in kWithValue, so they must be handled before the
    // lookup below, which would refuse them as unknown.
    if (argument == "--exact" || argument == "--log-x" || argument == "--log-y") {
      if (argument == "--exact") options.comparison = Comparison::Exact;
      if (argument == "--log-x") options.axes.log_x = true;
      if (argument == "--log-y") options.axes.log_y = true;
      continue;
    }
    std::optional<std::string> inline_value;
    // Only long options may carry their value after "=": "--fit=par:nlogn" splits into "--fit" and
    // "par:nlogn", while "-j=4" stays whole and is refused as unknown. The split is at the first
    // "=", so "--csv=a=b.csv" names the file "a=b.csv".
    if (const std::size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      inline_value = argument.substr(equals + 1);
      argument.resize(equals);
    }
    // Without an inline value this takes the next argument and moves i past it, so it must be
    // called just once per option. The next argument is taken whatever it looks like, even with a
    // leading dash.
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    static const char* const kWithValue[] = {"-j",     "--jobs",  "--step-limit", "--keys",
                                             "--n",    "--csv",   "--fit",        "--svg",
                                             "--png",  "--plot",  "--expect",     "--model",
                                             "--junit", "--seeds"};
    // Tested before value() so that an unknown last option is reported as unknown and not as
    // lacking a value. The list and the chain of branches below must name the same options: the
    // chain has no final else, so a name added only here would be accepted and then ignored.
    if (std::find(std::begin(kWithValue), std::end(kWithValue), argument) == std::end(kWithValue)) {
      return UsageError{"unknown option '" + argument + "'"};
    }
    const auto given = value();
    if (!given) return UsageError{argument + " needs a value"};
    const std::string& text = *given;
    if (argument == "-j" || argument == "--jobs") {
      const auto jobs = ParseCount(text);
      // The upper bound also keeps the cast to int below in range.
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
    } else if (argument == "--png") {
      options.png = text;
    } else if (argument == "--junit") {
      options.junit = text;
    } else if (argument == "--seeds") {
      const auto seeds = ParseCount(text);
      if (!seeds || *seeds < 1 || *seeds > 1000) return UsageError{"--seeds needs a number of seeds from 1 to 1000, not '" + text + "'"};
      options.seeds = static_cast<uint32_t>(*seeds);
    } else if (argument == "--plot") {
      if (text != "cost") return UsageError{"--plot takes 'cost', not '" + text + "'"};
      options.plot_cost = true;
    } else if (argument == "--expect") {
      options.expect = text;
    } else if (argument == "--model") {
      const auto model = ModelNamed(text);
      if (!model || *model == AccessModel::Off) {
        return UsageError{"--model takes EREW, CREW, COMMON or ARBITRARY, not '" + text + "'"};
      }
      options.model = *model;
    } else if (argument == "--fit") {
      // The first colon divides the request: "par:nlogn" gives the figure "par" and the form
      // "nlogn".
      const std::size_t colon = text.find(':');
      if (colon == std::string::npos) return UsageError{"--fit takes FIGURE:FORM, not '" + text + "'"};
      const auto figure = ParseFigure(text.substr(0, colon));
      if (!figure) return UsageError{"unknown FIGURE '" + text.substr(0, colon) + "' in --fit (par, seq, max or cost)"};
      const std::string form_name = text.substr(colon + 1);
      const auto form = ParseForm(form_name);
      // An empty form gets past this test only for "auto", and the request then keeps it empty.
      if (!form && form_name != "auto") {
        return UsageError{"unknown FORM '" + form_name + "' in --fit (1, logn, log2n, n, nlogn, n2, n3, clogn, clog2n or auto)"};
      }
      options.fits.push_back({*figure, form});
    }
  }
  // This waits until the loop is over because --seeds may stand before or after --model.
  if (options.seeds && options.model != AccessModel::Arbitrary) return UsageError{"--seeds needs --model ARBITRARY"};
  options.several = after_separator;
  // With a separator the names before it are all programs, and the loop has already put the others
  // in data. Without one the first name is the program and the rest are data: "a.pal x.dat y.dat"
  // is one program on two files.
  if (after_separator) {
    options.programs = positional;
  } else if (!positional.empty()) {
    options.programs.assign(positional.begin(), positional.begin() + 1);
    options.data.assign(positional.begin() + 1, positional.end());
  }
  if (options.programs.empty()) return UsageError{"no program given"};
  if (options.data.empty()) return UsageError{"no data file given"};
  // RunLab draws all rows in one plot and titles it with the first program's name, so the plot has
  // no way to tell programs apart.
  if (options.programs.size() > 1 && (options.svg || options.png)) {
    return UsageError{"--svg and --png plot one program; with several use --csv"};
  }
  return options;
}

// Whether the file can be read whole.
ReadStatus TryRead(const std::string& path) {
  // The bytes are dropped and only the status is used; the whole read makes a failure show up
  // before the sweep and not during it.
  std::string bytes;
  return ReadWholeFile(path, bytes);
}

// n: the data file's first integer, or the first number in its name.
std::optional<int64_t> SizeOf(const std::string& path, bool from_name) {
  // The first run of digits in the file name counts, without its directory: "runs2/sort128_v3.dat"
  // gives 128.
  if (from_name) {
    const std::string name = fs::path(path).filename().string();
    const std::size_t first = name.find_first_of("0123456789");
    if (first == std::string::npos) return std::nullopt;
    // When the digits run to the end of the name the search gives npos, and min turns that into
    // the name's length so that the end pointer stays within the string.
    const std::size_t end = std::min(name.find_first_not_of("0123456789", first), name.size());
    int64_t n = 0;
    const auto [ptr, error] = std::from_chars(name.data() + first, name.data() + end, n);
    // The range holds digits only, so the error here is a number too large for int64_t; the row
    // then has no n and takes no part in the fits.
    if (error != std::errc()) return std::nullopt;
    return n;
  }
  ScriptedTerminal no_keyboard("");
  DataFile data(no_keyboard);
  if (data.AttachFile(path) != ReadStatus::Ok) return std::nullopt;
  const DataRead first = data.ReadInteger();
  // A file that does not begin with a readable integer still runs; its row just has no n.
  if (first.status != DataReadStatus::Value) return std::nullopt;
  return Signed(first.value);
}

// The data file's directory and last extension are dropped: "want" and "in/sort8.dat" give
// "want/sort8.out", and "a.b.dat" gives "a.b.out". Data files with the same stem, such as
// "x/t.dat" and "y/t.dat", are therefore graded against one and the same file.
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

// Returns false after the message instead of ending the command, so the caller can go on with the
// other files and set the exit status at the end.
bool WriteOrComplain(const std::string& path, const std::string& text, std::ostream& err) {
  if (ReplaceFile(path, text)) return true;
  err << "pram-lab: error: cannot write " << path << "\n";
  return false;
}

// A line of a run's output as a winner's mark shows it, without its CR.
std::string Quoted(std::optional<std::string> line) {
  // An absent line and an empty one read differently: nothing more against a pair of quotes with
  // nothing between them.
  if (!line) return "nothing more";
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return "\"" + *line + "\"";
}

// Under ARBITRARY: how a seed's run differs from the first seed's, if it does.
std::optional<std::string> WinnerDependence(const HeadlessRunResult& first, uint32_t seed,
                                            const HeadlessRunResult& other) {
  const std::string prefix = "depends on the winner: seed " + std::to_string(seed);
  // The first seed's output is passed as the expected side, so difference->expected is seed 1's
  // line. The comparison is byte for byte whatever --exact says, since both texts come from the
  // same program on the same data. Output goes first, then the end, then the figures, and the
  // first difference found is the one reported.
  if (const auto difference = CompareOutputs(first.output, other.output, Comparison::Exact)) {
    return prefix + " wrote " + Quoted(difference->got) + ", seed 1 " + Quoted(difference->expected);
  }
  if (first.status != other.status) return prefix + " ended \"" + other.status + "\", seed 1 \"" + first.status + "\"";
  // In each pair the other seed's value comes first and seed 1's second, which is the order the
  // message below needs.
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

// Gathers the reasons a row fails: no text and "b" give "b", "a" and "b" give "a; b". Callers add
// to the reason already there, so a wrong output that also hit a limit shows both.
std::string Joined(const std::optional<std::string>& text, const std::string& more) {
  return text ? *text + "; " + more : more;
}

// The points of one figure of the rows that ended at ENDPROG with an n.
std::vector<FitPoint> PointsOf(const std::vector<const LabRow*>& rows, Figure figure) {
  std::vector<FitPoint> points;
  for (const LabRow* row : rows) {
    // The figures of a run that was cut off or stopped cover only part of its work and would bend
    // the fit.
    if (row->n && row->run.end == HeadlessEnd::EndProgram) {
      points.push_back({static_cast<double>(*row->n), FigureValue(*row, figure)});
    }
  }
  return points;
}

// The fit lines of one request over one program's rows; the fits drawn.
void WriteFits(const FitRequest& request, const std::vector<const LabRow*>& rows,
               const std::string& prefix, std::ostream& out, std::vector<PlotFit>& plot_fits) {
  const std::vector<FitPoint> points = PointsOf(rows, request.figure);
  std::vector<FormFit> fits;
  if (request.form) {
    // FitForm can come back empty, and fits then stays empty, which leads to the message below
    // instead of a fit line.
    if (const auto fit = FitForm(*request.form, points)) fits.push_back({*request.form, *fit});
  } else {
    fits = RankedFits(points);
    if (fits.size() > 2) fits.resize(2);
  }
  if (fits.empty()) {
    // An auto request is treated as the constant form, so its message speaks only of a missing n.
    // The logarithmic forms also need n to be 1 or more, and for them the message says so.
    const Form form = request.form.value_or(Form::One);
    out << prefix << "fit " << FigureName(request.figure) << ": no run that ended at ENDPROG has an n"
        << (form == Form::One || form == Form::N || form == Form::N2 || form == Form::N3 ? ""
                                                                                     : " of 1 or more")
        << "\n";
    return;
  }
  for (std::size_t f = 0; f < fits.size(); ++f) {
    const auto& [form, fit] = fits[f];
    out << prefix << FitLine(request.figure, form, fit)
        << (request.form ? "" : f == 0 ? "  best of the forms" : "  next best") << "\n";
    if (f > 0) continue;  // the words and the counts are the best fit's
    // The 5% in the message is plain text, so a new value of kFitTolerance has to be written there
    // as well.
    if (fit.max_relative_residual > kFitTolerance) {
      out << prefix << "  the " << FigureName(request.figure) << " figures do not follow the form "
          << FormName(form) << ": a residual is above 5%\n";
    } else {
      out << prefix << "  " << FitWords(request.figure, form, fit) << "\n";
    }
    // fit.points counts the runs the fit used: with 10 rows and 8 points the line says "2 runs
    // left out".
    if (fit.points < rows.size()) {
      const std::size_t left_out = rows.size() - fit.points;
      out << prefix << "  " << left_out << (left_out == 1 ? " run" : " runs")
          << " left out: not ended at ENDPROG, no n, or n below 1 for a logarithm\n";
    }
    // Reached for the first fit only, so an auto request prints two fit lines but adds one curve
    // to the plot.
    plot_fits.push_back({request.figure, form, fit});
  }
}

// One program's line of the summary.
std::string SummaryLine(const std::string& program, const std::vector<const LabRow*>& rows,
                        const Options& options) {
  // A program that cannot be used has a single row with no run in it, so there is nothing to count
  // or fit.
  if (rows.size() == 1 && rows.front()->compile_error) return program + ": compile error";
  std::size_t failed = 0, ended = 0, depends = 0;
  uint64_t breaches = 0;
  for (const LabRow* row : rows) {
    failed += row->difference.has_value();
    ended += row->run.end == HeadlessEnd::EndProgram;
    breaches += row->run.breaches;
    depends += row->depends.has_value();
  }
  std::string line = program + ": ";
  // A row fails when it has a difference of whatever kind: of 5 rows with 2 differences, the line
  // says "3 passed, 2 failed". Without --expect nothing is graded, and the line counts ends at
  // ENDPROG instead.
  if (options.expect) {
    line += std::to_string(rows.size() - failed) + " passed, " + std::to_string(failed) + " failed";
  } else {
    line += std::to_string(ended) + " of " + std::to_string(rows.size()) + " ended at ENDPROG";
  }
  if (options.model == AccessModel::Arbitrary) {
    line += ", " + std::to_string(depends) + (depends == 1 ? " depends" : " depend") + " on the winner";
  } else if (options.model != AccessModel::Off) {
    line += ", " + std::to_string(breaches) + " model " + (breaches == 1 ? "breach" : "breaches");
  }
  // The summary ranks the forms for Par Time whether or not a --fit was given. The best one is
  // said to fit within kFitTolerance and is otherwise only called nearest.
  const auto fits = RankedFits(PointsOf(rows, Figure::Par));
  if (fits.empty()) return line + ", par not fitted (no run with an n ended at ENDPROG)";
  // The residual is a fraction: 0.034 is printed as 3.4%.
  char residual[48];
  std::snprintf(residual, sizeof residual, " (max relative residual %.1f%%)",
                fits.front().fit.max_relative_residual * 100);
  return line + ", par " + (fits.front().fit.max_relative_residual > kFitTolerance ? "nearest " : "fits ") +
         FittedFormula(fits.front().form, fits.front().fit) + residual;
}

}  // namespace

std::string_view LabUsage() { return kUsage; }

// Returns the exit status. Results go to out and complaints to err. An interrupted sweep returns
// after the table, before the fits and the files, so a partial set of rows never replaces a report
// on disk.
int RunLab(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  bool help = false;
  bool version = false;
  auto parsed = ParseOptions(arguments, help, version);
  // This must come before parsed is used: for help and version it holds an Options that may have
  // no program.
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
  // With several programs one that cannot be used is a failed submission.
  std::vector<LabProgram> programs;
  // Each name gets an entry, usable or not, so that programs[p] and options.programs[p] stay the
  // same program in the row loop below.
  for (const std::string& name : options.programs) {
    programs.push_back(LoadLabProgram(name));
    const LabProgram& program = programs.back();
    if (program.errors.empty()) continue;
    for (const std::string& error : program.errors) err << error << "\n";
    // The separator decides here and not the number of programs: "a.pal -- x.dat" with a faulty
    // a.pal gives a compile error row and status 1, while "a.pal x.dat" ends here with 2.
    if (!options.several) {
      err << "pram-lab: error: no runs: the program " << name << " cannot be used\n";
      return 2;
    }
  }
  // Set instead of returning at once, so that one call names every unreadable file before it ends
  // with 2.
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
  // Indexed like options.data and read once, as all programs are graded against the same texts.
  std::vector<std::string> expected(options.data.size());
  if (options.expect) {
    for (std::size_t d = 0; d < options.data.size(); ++d) {
      // The check above read these files too, but one may have gone since; going on would grade
      // the runs against a text that was not read.
      if (ReadWholeFile(ExpectedPath(*options.expect, options.data[d]), expected[d]) != ReadStatus::Ok) {
        err << "pram-lab: error: cannot read " << ExpectedPath(*options.expect, options.data[d]) << "\n";
        return 2;
      }
    }
  }

  // Every program, data file and seed in one sweep, on all cores.
  const uint32_t seeds = options.model == AccessModel::Arbitrary ? options.seeds.value_or(2) : 1;
  // The order is program, then data file, then seed, and programs with errors add nothing. Two
  // usable programs on 3 files with 2 seeds make 12 setups, and the second program's first file
  // starts at index 6. The row loop below walks the results in this order, so both loops must
  // change together.
  std::vector<HeadlessRunSetup> setups;
  for (const LabProgram& program : programs) {
    if (!program.errors.empty()) continue;
    for (const std::string& data : options.data) {
      for (uint32_t seed = 1; seed <= seeds; ++seed) {
        // The setup holds pointers to the program's code and to keys. Neither programs nor keys
        // may change until RunSweep has returned.
        HeadlessRunSetup setup{&program.code, data, options.keys ? &keys : nullptr, options.step_limit};
        setup.model = options.model;
        setup.seed = seed;
        setups.push_back(setup);
      }
    }
  }
  std::vector<HeadlessRunResult> results = RunSweep(setups, options.jobs);
  // Asked once, so that a Ctrl-C during the output below does not change the course of a sweep
  // that was complete.
  const bool interrupted = InterruptRequested();

  std::vector<LabRow> rows;
  bool failed = false;
  // Index of the seed 1 run of the current program and data file. It moves on in the loop header,
  // so a skipped row still steps over its results, and a program with errors leaves it alone.
  std::size_t next = 0;
  std::size_t unusable = 0;  // programs with errors: a row each
  for (std::size_t p = 0; p < programs.size(); ++p) {
    // Empty for a lone program, and the labels and fit lines then leave the name out.
    const std::string program_name = options.several ? options.programs[p] : std::string();
    if (!programs[p].errors.empty()) {
      // One row stands for the program on all data files; JunitXml spreads it into a failing case
      // for each of them.
      LabRow row;
      row.program = program_name;
      row.compile_error = true;
      row.graded = options.expect.has_value();
      row.difference = "compile error";
      std::string detail;
      for (const std::string& error : programs[p].errors) detail += error + "\n";
      row.detail = detail;
      // Counts as a failure even without --expect.
      failed = true;
      ++unusable;
      rows.push_back(std::move(row));
      continue;
    }
    for (std::size_t d = 0; d < options.data.size(); ++d, next += seeds) {
      LabRow row;
      row.program = program_name;
      row.data = options.data[d];
      row.n = SizeOf(row.data, options.n_from_name);
      // Seed 1's result is moved into the row, so the seeds below are compared with row.run and no
      // longer with results[next].
      row.run = std::move(results[next]);
      // The breach count applies to the exclusive and COMMON models; under ARBITRARY the row is
      // marked through depends instead.
      row.modelled = options.model != AccessModel::Off && options.model != AccessModel::Arbitrary;
      row.seeded = seeds > 1;
      bool finished = row.run.end != HeadlessEnd::Interrupted;
      for (uint32_t s = 1; s < seeds; ++s) {
        const HeadlessRunResult& other = results[next + s];
        finished = finished && other.end != HeadlessEnd::Interrupted;
        // s is an offset, so s = 1 is seed 2. Only the first seed that differs is kept. Once a
        // seed was interrupted no more are compared, as its partial output would pass for a
        // dependence on the winner.
        if (!row.depends && finished) row.depends = WinnerDependence(row.run, s + 1, other);
      }
      if (!finished) continue;  // Ctrl-C: only finished rows are shown
      if (options.expect) {
        row.graded = true;
        // Only seed 1's output is graded; the other seeds count through depends.
        if (const auto difference = CompareOutputs(expected[d], row.run.output, options.comparison)) {
          row.difference = difference->Place();
          row.detail = difference->Shown();
        }
      }
      // A run cut off by a limit fails, even if what it wrote so far matches;
      // ungraded, any other end than ENDPROG is a failure for the reports.
      if (row.run.end == HeadlessEnd::StepLimit || row.run.end == HeadlessEnd::OutputLimit) {
        row.difference = Joined(row.difference, "the run did not end: " + row.run.status);
      } else if (!options.expect && row.run.end != HeadlessEnd::EndProgram) {
        // With --expect a run that stopped with a message is judged by its output alone, so a
        // program meant to stop that way can pass.
        row.difference = Joined(row.difference, row.run.status);
      }
      if (row.run.breaches > 0 && row.modelled) {
        row.difference = Joined(row.difference, BreachText(options.model, row.run));
      }
      if (row.depends) row.difference = Joined(row.difference, *row.depends);
      // Without --expect the differences still mark the rows in the reports, but they leave the
      // exit status at 0.
      failed = failed || (options.expect && row.difference.has_value());
      rows.push_back(std::move(row));
    }
  }
  out << TableText(rows);
  auto label = [&](const LabRow& row) {
    return row.program.empty() ? row.data : row.program + " on " + row.data;
  };
  for (const LabRow& row : rows) {
    // detail is set only where the output differs. A row that failed by a limit, a breach or the
    // winner alone has no FAIL line here, and its reason is in difference.
    if (row.graded && row.detail && !row.compile_error) out << "FAIL " << label(row) << ": " << *row.detail;
    if (!row.graded && row.depends) out << label(row) << ": " << *row.depends << "\n";
  }
  if (interrupted) {
    // Seeds share a row and an unusable program has one row: with 3 programs, one of them
    // unusable, 4 data files and 2 seeds, 16 setups give 16 / 2 + 1 = 9 rows.
    err << "pram-lab: interrupted: " << rows.size() << " of " << setups.size() / seeds + unusable
        << " rows finished\n";
    return 130;
  }

  std::vector<PlotFit> plot_fits;
  // The groups point into rows, so rows must not grow or be reordered from here on.
  std::vector<std::pair<std::string, std::vector<const LabRow*>>> by_program;
  for (const LabRow& row : rows) {
    // Rows of one program stand next to each other, so a change of name starts a new group. A
    // compile error row starts one too, so it comes first in its group, where the loops below look
    // for it.
    if (by_program.empty() || by_program.back().first != row.program || row.compile_error) {
      by_program.push_back({row.program, {}});
    }
    by_program.back().second.push_back(&row);
  }
  for (const auto& [program, program_rows] : by_program) {
    if (program_rows.front()->compile_error) continue;
    for (const FitRequest& request : options.fits) {
      WriteFits(request, program_rows, program.empty() ? "" : program + ": ", out, plot_fits);
    }
  }
  if (options.several) {
    out << "summary:\n";
    for (const auto& [program, program_rows] : by_program) {
      out << "  " << SummaryLine(program, program_rows, options) << "\n";
    }
  }

  // In each line below the write stands before "&& written", so a file that failed does not keep
  // the next ones from being written.
  bool written = true;
  if (options.csv) written = WriteOrComplain(*options.csv, CsvText(rows), err) && written;
  if (options.junit) written = WriteOrComplain(*options.junit, JunitXml(rows, options.data), err) && written;
  if (options.svg || options.png) {
    const std::string title = fs::path(options.programs.front()).filename().string() + ": time against n";
    // Drawn once for both files: the PNG is made from this SVG text, so the two show the same
    // picture.
    const std::string svg = PlotSvg(title, rows, plot_fits, options.plot_cost, options.axes);
    if (options.svg) written = WriteOrComplain(*options.svg, svg, err) && written;
    if (options.png) {
      std::string png;
      std::string why;
      if (!SvgToPng(svg, png, why)) {
        err << "pram-lab: error: no PNG: " << why << "\n";
        written = false;
      } else {
        written = WriteOrComplain(*options.png, png, err) && written;
      }
    }
  }
  // A file that could not be written outweighs a failed grade, so a script that sees 1 knows the
  // reports it asked for are there.
  if (!written) return 2;
  return failed ? 1 : 0;
}

}  // namespace pram
