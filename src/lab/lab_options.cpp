// Parsing pram-lab's arguments: options with a value take it after a blank
// or after "=", "--" parts the programs from the data files.
#include "lab/lab_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "format/number_syntax.h"

namespace pram {

namespace {

// The limits and defaults named here are set elsewhere, in ParseLabOptions and in RunLab (the two
// seeds), so a change there must be made here too.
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
    "  --timeout SECONDS     stop a run after SECONDS of wall-clock time (default: none)\n"
    "  --keys FILE           lines for READLN, and for READINT once the data is used up\n"
    "  --n first|name        n is the data file's first integer (default) or the\n"
    "                        first number in its name\n"
    "  --csv FILE            write the table as CSV\n"
    "  --fit FIGURE:FORM     least-squares fit FIGURE = a * FORM + b over the runs;\n"
    "                        FIGURE: par seq max cost; FORM: 1 logn log2n n nlogn n2 n3\n"
    "                        clogn clog2n (log to base 2, log2n = (log n)^2, clogn =\n"
    "                        ceil(log n), clog2n = clogn^2), or auto: every form, the\n"
    "                        best two shown; may be repeated\n"
    "  --bound FIGURE:FORM   the program passes when FIGURE grows no faster than\n"
    "                        FORM over the runs (FIGURE and FORM as --fit takes\n"
    "                        them); may be repeated; exit 1 when a bound fails\n"
    "  --svg FILE            plot Par Time and Seq Time (and the fits) against n;\n"
    "                        with --, every program on one plot\n"
    "  --png FILE            the same plot as a PNG picture\n"
    "  --log-x, --log-y      a logarithmic n axis, time axis (default: linear)\n"
    "  --plot FIGURES        cost: also plot the cost, MaxProcessor x Par Time;\n"
    "                        otherwise the figures to plot, by commas (par, seq,\n"
    "                        max, cost), as in --plot par\n"
    "  --expect DIR          grade each run's output against DIR/NAME.out (NAME: the\n"
    "                        data file's name without its extension) line by line:\n"
    "                        LF and CR LF alike, empty lines at the end ignored;\n"
    "                        exit 1 on a FAIL\n"
    "  --exact               grade byte for byte (the runs end lines with CR LF)\n"
    "  -b, --ignore-space-change\n"
    "                        grade with runs of blanks equal and blanks at the\n"
    "                        ends of lines ignored, as diff -b\n"
    "  --junit FILE          write the runs as a JUnit XML report\n"
    "  --json FILE           write the results as JSON: per program a status, a\n"
    "                        score and its tests, the shape autograders read\n"
    "  --points N            the score of each data file passed and each bound\n"
    "                        held (default 1)\n"
    "  --model EREW|CREW|COMMON\n"
    "                        count each run's breaches of the access model; with\n"
    "                        --expect a breach fails the run\n"
    "  --model ARBITRARY     run as an arbitrary CRCW machine: of the writers of\n"
    "                        different values to one word a random one wins\n"
    "  --seeds K             under ARBITRARY, run each data file with seeds 1..K\n"
    "                        (default 2) and mark a run whose output or figures\n"
    "                        differ between seeds; with --expect such a run fails\n"
    "  --utf8                the runs' output in the report (the lines that differ)\n"
    "                        in UTF-8 instead of the machine's code page 437\n"
    "  -h, --help            this text\n"
    "  --version             the version\n"
    "\n"
    "Exit status: 0, 1 when a graded run or a bound fails (or one of several\n"
    "programs cannot be used), 2 on an error in the arguments or files, 130, 143\n"
    "or 129 when SIGINT (Ctrl-C), SIGTERM or SIGHUP stopped the sweep (the finished\n"
    "rows are shown and the reports written, marked interrupted).\n";

// Judges the text alone; the callers add their own range checks before they narrow the 64-bit
// number.
std::optional<uint64_t> ParseCount(std::string_view text) { return ParseDecimal<uint64_t>(text); }

// A decimal number of the form 12 or 0.5, no sign, no exponent.
std::optional<double> ParseAmount(const std::string& text) {
  // Split at the first point: "2.5" gives "2" and "5". A second point lands in the fraction, where
  // the digit test refuses it, so "1.2.3" is no number.
  const std::size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // True for an empty part as well, which is why emptiness is tested separately below.
  auto digits = [](const std::string& part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // ".5" passes as 0.5, but "12." is refused, since a point must be followed by a digit. "-1" and
  // "1e5" fail the digit test, and more than nine digits before the point are too many.
  if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction) ||
      (point != std::string::npos && fraction.empty()) || whole.size() > 9) {
    return std::nullopt;
  }
  // Only digits and at most one point are left by now, so strtod meets no sign, exponent,
  // hexadecimal or "inf".
  return std::strtod(text.c_str(), nullptr);
}

// One FIGURE:FORM argument taken apart, shared by --fit and --bound.
struct FigureForm {
  Figure figure;
  std::optional<Form> form;  // none: auto
};

// Splits at the first colon, so "par:nlogn" gives the figure par and the form nlogn. The option's
// name is passed in just for the messages.
std::variant<FigureForm, LabUsageError> ParseFigureForm(const std::string& option, const std::string& text,
                                                        bool allow_auto) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return LabUsageError{option + " takes FIGURE:FORM, not '" + text + "'"};
  const auto figure = ParseFigure(text.substr(0, colon));
  if (!figure) {
    return LabUsageError{"unknown FIGURE '" + text.substr(0, colon) + "' in " + option + " (par, seq, max or cost)"};
  }
  const std::string form_name = text.substr(colon + 1);
  const auto form = ParseForm(form_name);
  // With allow_auto the word "auto" gets through and leaves the form empty. Without it a
  // successful result has a form, which --bound relies on.
  if (!form && !(allow_auto && form_name == "auto")) {
    return LabUsageError{"unknown FORM '" + form_name + "' in " + option +
                         " (1, logn, log2n, n, nlogn, n2, n3, clogn, clog2n" +
                         (allow_auto ? " or auto)" : ")")};
  }
  return FigureForm{*figure, form};
}

}  // namespace

std::string_view LabUsageText() { return kUsage; }

std::vector<std::pair<std::string, std::string>> LabOptions::Outputs() const {
  // Pairs each file to be written with its option, leaving out those not asked for; --keys and
  // --expect are missing because they are read. RunLab checks the paths from this list, so a new
  // output option must be added here to be checked.
  std::vector<std::pair<std::string, std::string>> outputs;
  for (const auto& [option, path] : {std::pair{"--csv", &csv}, {"--svg", &svg}, {"--png", &png},
                                     {"--junit", &junit}, {"--json", &json}}) {
    // The first star follows the pointer to the member, the second takes the path out of the
    // optional.
    if (*path) outputs.push_back({option, **path});
  }
  return outputs;
}

std::variant<LabOptions, LabUsageError> ParseLabOptions(const std::vector<std::string>& arguments,
                                                        bool& help, bool& version) {
  // The loop checks one argument at a time; rules that join several options, and the roles of the
  // plain names, wait until after it, so the order of the options does not matter.
  LabOptions options;
  // Names met before any "--". Whether they are all programs, or one program and its data, is
  // known only at the end.
  std::vector<std::string> positional;
  bool after_separator = false;
  bool exact = false;
  bool blanks = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // A copy, because an option of the form "--csv=FILE" is cut down to its name below.
    std::string argument = arguments[i];
    // An empty argument and a lone "-" count as names. After "--" everything is a data file, even
    // "--csv" or a second "--".
    if (after_separator || argument.size() < 2 || argument[0] != '-') {
      (after_separator ? options.data : positional).push_back(argument);
      continue;
    }
    if (argument == "--") {
      after_separator = true;
      continue;
    }
    // Returns at once, so mistakes further on are not reported, but one that came earlier has
    // already ended the parsing. The options returned are incomplete, and the caller must look at
    // the flag first.
    if (argument == "-h" || argument == "--help") {
      help = true;
      return options;
    }
    if (argument == "--version") {
      version = true;
      return options;
    }
    // Flags are compared before any "=" is cut off, so "--utf8=yes" does not match and is reported
    // as unknown further down.
    if (argument == "--utf8") {
      options.utf8 = true;
      continue;
    }
    if (argument == "--exact" || argument == "--log-x" || argument == "--log-y" || argument == "-b" ||
        argument == "--ignore-space-change") {
      // These two are merely noted; whether they clash is decided after the loop, whichever came
      // first.
      if (argument == "--exact") exact = true;
      if (argument == "-b" || argument == "--ignore-space-change") blanks = true;
      if (argument == "--log-x") options.axes.log_x = true;
      if (argument == "--log-y") options.axes.log_y = true;
      continue;
    }
    std::optional<std::string> inline_value;
    // Only the first "=" parts name and value, so "--csv=a=b.csv" names the file "a=b.csv". The
    // short form has no "=": "-j=4" is looked up whole and refused.
    if (const std::size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      inline_value = argument.substr(equals + 1);
      argument.resize(equals);
    }
    // Moves i on when it takes the next argument, so it may be called once per option. That
    // argument is taken even if it starts with "-": "--csv --json" writes the CSV to a file called
    // "--json".
    auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    // An option with a value needs its name in this list and a branch below. With the name alone
    // it would be accepted and do nothing; with the branch alone it would be called unknown.
    static const char* const kWithValue[] = {"-j",      "--jobs",   "--step-limit", "--keys",   "--n",
                                             "--csv",   "--fit",    "--svg",        "--png",    "--plot",
                                             "--expect", "--model", "--junit",      "--seeds",  "--bound",
                                             "--timeout", "--json", "--points"};
    if (std::find(std::begin(kWithValue), std::end(kWithValue), argument) == std::end(kWithValue)) {
      return LabUsageError{"unknown option '" + argument + "'"};
    }
    // Called only after the name is known to be valid, so an unknown option at the end is reported
    // as unknown and not as lacking a value.
    const auto given = value();
    if (!given) return LabUsageError{argument + " needs a value"};
    const std::string& text = *given;
    static const char* const kFiles[] = {"--keys", "--csv", "--svg", "--png", "--expect", "--junit", "--json"};
    // Catches "--csv=" and a quoted empty argument, both of which count as a given value.
    if (text.empty() && std::find(std::begin(kFiles), std::end(kFiles), argument) != std::end(kFiles)) {
      return LabUsageError{argument + " needs a file name, not an empty one"};
    }
    if (argument == "-j" || argument == "--jobs") {
      const auto jobs = ParseCount(text);
      // The upper limit also keeps the cast to int below within range.
      if (!jobs || *jobs < 1 || *jobs > 4096) return LabUsageError{"-j needs a number of runs from 1 to 4096, not '" + text + "'"};
      options.jobs = static_cast<int>(*jobs);
    } else if (argument == "--step-limit") {
      const auto limit = ParseCount(text);
      if (!limit || *limit < 1) return LabUsageError{"--step-limit needs a positive number of steps, not '" + text + "'"};
      options.step_limit = *limit;
    } else if (argument == "--timeout") {
      const auto seconds = ParseAmount(text);
      // Zero is refused here, also when written "0.0"; no time limit is asked for by leaving the
      // option out.
      if (!seconds || *seconds <= 0 || *seconds > 1e6) {
        return LabUsageError{"--timeout needs a number of seconds above 0 (as 10 or 2.5), not '" + text + "'"};
      }
      options.timeout = *seconds;
    } else if (argument == "--points") {
      const auto points = ParseAmount(text);
      // Zero is allowed, unlike for --timeout. A negative number never gets here, as ParseAmount
      // takes no sign.
      if (!points || *points > 1e6) return LabUsageError{"--points needs a number of points (as 1 or 2.5), not '" + text + "'"};
      options.points = *points;
    } else if (argument == "--keys") {
      options.keys = text;
    } else if (argument == "--n") {
      if (text != "name" && text != "first") return LabUsageError{"--n takes 'name' or 'first', not '" + text + "'"};
      options.n_from_name = text == "name";
    } else if (argument == "--csv") {
      options.csv = text;
    } else if (argument == "--svg") {
      options.svg = text;
    } else if (argument == "--png") {
      options.png = text;
    } else if (argument == "--junit") {
      options.junit = text;
    } else if (argument == "--json") {
      options.json = text;
    } else if (argument == "--seeds") {
      const auto seeds = ParseCount(text);
      if (!seeds || *seeds < 1 || *seeds > 1000) return LabUsageError{"--seeds needs a number of seeds from 1 to 1000, not '" + text + "'"};
      // Stays an optional, so that the check after the loop can tell a given number from the
      // default, which RunLab fills in.
      options.seeds = static_cast<uint32_t>(*seeds);
    } else if (argument == "--plot") {
      // "cost" alone adds the cost to the two times; a list names the figures.
      if (text == "cost") {
        // Sets a flag and leaves the list of figures empty. In "par,cost" the same word is an
        // ordinary entry of the list.
        options.plot.cost = true;
        continue;
      }
      // For "par,cost" the comma is at 3, so "par" is taken and at becomes 4; the next search
      // finds no comma, "cost" is taken and the loop ends. After a trailing comma the last name is
      // empty and goes to ParseFigure like the others.
      std::size_t at = 0;
      for (;;) {
        const std::size_t comma = text.find(',', at);
        const std::string name = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const auto figure = ParseFigure(name);
        if (!figure) return LabUsageError{"--plot takes cost, or figures by commas (par, seq, max, cost), not '" + text + "'"};
        // A figure named twice is kept once, also across repeated --plot options; the order of
        // first mention stays.
        if (std::find(options.plot.only.begin(), options.plot.only.end(), *figure) == options.plot.only.end()) {
          options.plot.only.push_back(*figure);
        }
        if (comma == std::string::npos) break;
        at = comma + 1;
      }
    } else if (argument == "--expect") {
      options.expect = text;
    } else if (argument == "--model") {
      const auto model = ModelNamed(text);
      // Off is refused even if the name is known: it is what leaving out --model means.
      if (!model || *model == AccessModel::Off) {
        return LabUsageError{"--model takes EREW, CREW, COMMON or ARBITRARY, not '" + text + "'"};
      }
      options.model = *model;
    } else if (argument == "--fit") {
      const auto parsed = ParseFigureForm("--fit", text, true);
      if (const auto* error = std::get_if<LabUsageError>(&parsed)) return *error;
      const auto& request = std::get<FigureForm>(parsed);
      // An empty form is kept as the mark of auto, and WriteFits then tries the ranked forms.
      // Requests add up in the order given.
      options.fits.push_back({request.figure, request.form});
    } else if (argument == "--bound") {
      const auto parsed = ParseFigureForm("--bound", text, false);
      if (const auto* error = std::get_if<LabUsageError>(&parsed)) return *error;
      const auto& request = std::get<FigureForm>(parsed);
      // The form can be taken without a test, because "auto" was not allowed in the call above.
      options.bounds.push_back(GrowthBound{request.figure, *request.form});
    }
  }
  // Without either option the comparison keeps the default of LabOptions.
  if (exact && blanks) return LabUsageError{"--exact and -b do not go together: one compares every byte, the other ignores blanks"};
  if (exact) options.comparison = Comparison::Exact;
  if (blanks) options.comparison = Comparison::IgnoreSpaceChange;
  // Tested here and not in the loop, since --model may follow --seeds.
  if (options.seeds && options.model != AccessModel::Arbitrary) return LabUsageError{"--seeds needs --model ARBITRARY"};
  // Follows the separator, not the number of programs: "a.pal -- x.dat" is several too, with the
  // summary and the name before its lines.
  options.several = after_separator;
  if (after_separator) {
    // The data files are already in options.data, put there as the loop met them after "--".
    options.programs = positional;
  } else if (!positional.empty()) {
    // Without "--" the first name is the program and the rest are data: "a.pal x.dat y.dat" is one
    // program on two files.
    options.programs.assign(positional.begin(), positional.begin() + 1);
    options.data.assign(positional.begin() + 1, positional.end());
  }
  // From here on both lists have at least one entry, so the caller may use the first program
  // without a test.
  if (options.programs.empty()) return LabUsageError{"no program given"};
  if (options.data.empty()) return LabUsageError{"no data file given"};
  return options;
}

}  // namespace pram
