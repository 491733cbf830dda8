// The pram-lab command: options, the checks before any run, the sweep,
// then the table, the fits, the bounds, the files and the grades.
#include "lab/lab.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <set>
#include <variant>

#include "format/data_file.h"
#include "lab/fit.h"
#include "lab/grade.h"
#include "lab/lab_options.h"
#include "lab/lab_signals.h"
#include "lab/outcome.h"
#include "lab/output_paths.h"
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

// Whether the file can be read whole.
ReadStatus TryRead(const std::string& path) {
  // The bytes are dropped and just the status kept; RunLab uses this to find unreadable files
  // before the sweep.
  std::string bytes;
  return ReadWholeFile(path, bytes);
}

// n: the data file's first integer, or the first number in its name.
std::optional<int64_t> SizeOf(const std::string& path, bool from_name) {
  // Only the file name is searched, so digits in a directory name do not count. For "in2048b.dat"
  // first is 2, end is 6 and n is 2048.
  if (from_name) {
    const std::string name = fs::path(path).filename().string();
    const std::size_t first = name.find_first_of("0123456789");
    if (first == std::string::npos) return std::nullopt;
    // When the digits run to the end of the name the search gives npos, which min turns into the
    // length.
    const std::size_t end = std::min(name.find_first_not_of("0123456789", first), name.size());
    int64_t n = 0;
    const auto [ptr, error] = std::from_chars(name.data() + first, name.data() + end, n);
    // A number too large for int64_t leaves the file without an n rather than with a wrong one.
    if (error != std::errc()) return std::nullopt;
    return n;
  }
  ScriptedTerminal no_keyboard("");
  DataFile data(no_keyboard);
  // A file that cannot be attached, or that does not begin with an integer, has no n. The caller
  // still runs it; it just cannot take part in the check of sizes for --bound.
  if (data.AttachFile(path) != ReadStatus::Ok) return std::nullopt;
  const DataRead first = data.ReadInteger();
  if (first.status != DataReadStatus::Value) return std::nullopt;
  return Signed(first.value);
}

// The directory and the last extension of the data file are dropped: with dir "want", "in/a16.dat"
// gives "want/a16.out" and "a.b.dat" gives "want/a.b.out". The checks, the reading and the list of
// inputs all use this one rule.
std::string ExpectedPath(const std::string& dir, const std::string& data) {
  return (fs::path(dir) / (fs::path(data).stem().string() + ".out")).string();
}

// Reports the failure itself, so callers need only pass on the false. After a full sweep that
// becomes exit status 2.
bool WriteOrComplain(const std::string& path, const std::string& text, std::ostream& err) {
  std::string why;
  if (ReplaceFile(path, text, &why)) return true;
  err << "pram-lab: error: cannot write " << path << (why.empty() ? "" : ": " + why) << "\n";
  return false;
}

// The fit lines of one request over one program's rows; the fits drawn.
// Whether the figures follow the form is the growth estimate's verdict, so
// that no single small n decides it.
void WriteFits(const FitRequest& request, const std::vector<const LabRow*>& rows, const std::string& prefix,
               std::ostream& out, std::vector<PlotFit>& plot_fits) {
  // The estimate is made even when the request names a form, since it decides below whether the
  // figures follow that form.
  const std::vector<FitPoint> points = PointsOf(rows, request.figure);
  const GrowthEstimate estimate = EstimateGrowth(points);
  std::vector<FormFit> fits;
  // A named form gives one fit, or none when the points do not allow it. Under auto the two best
  // of the ranked forms are kept.
  if (request.form) {
    if (const auto fit = FitForm(*request.form, points)) fits.push_back({*request.form, *fit});
  } else {
    fits = estimate.ranked;
    if (fits.size() > 2) fits.resize(2);
  }
  const std::string figure(FigureName(request.figure));
  if (fits.empty()) {
    // Under auto Form::One stands in, so the message asks for an n without a lower limit. The
    // forms with a logarithm add " of 1 or more", as they have no use for a smaller n.
    const Form form = request.form.value_or(Form::One);
    out << prefix << "fit " << figure << ": no run that ended at ENDPROG has an n"
        << (form == Form::One || form == Form::N || form == Form::N2 || form == Form::N3 ? "" : " of 1 or more")
        << "\n";
    return;
  }
  // Both fits get their line, but only the first goes on to the verdict, the count of runs left
  // out and the plot.
  for (std::size_t f = 0; f < fits.size(); ++f) {
    const auto& [form, fit] = fits[f];
    out << prefix << FitLine(request.figure, form, fit)
        << (request.form ? "" : f == 0 ? "  best of the forms" : "  next best") << "\n";
    if (f > 0) continue;  // the words and the counts are the best fit's
    // Must come before the verdicts below: they name a winner, and GrowsAs and Winner() are
    // consulted only once the estimate is judged.
    if (!estimate.Judged()) {
      out << prefix << "  too few sizes to tell how " << figure << " grows: the runs that ended at ENDPROG have "
          << estimate.sizes << " n >= 1, " << GrowthEstimate::kGrowthSizes << " or more are needed\n";
    } else if (!request.form) {
      // No form was claimed: the words say how the figure grows, whatever
      // the residual of the best fit.
      out << prefix << "  " << figure << " grows as " << FormName(form) << "\n";
    } else if (!GrowsAs(estimate, form)) {
      // The claimed form has a fit, yet the growth estimate favours another, so the line names the
      // winner instead of explaining the fit.
      out << prefix << "  the " << figure << " figures do not follow the form " << FormName(form)
          << ": they grow as " << FormName(estimate.Winner()->form) << "\n";
    } else {
      out << prefix << "  " << FitWords(request.figure, form, fit) << "\n";
    }
    // The test also guards the unsigned subtraction. With 8 rows and 6 points fitted, "2 runs left
    // out" is written.
    if (fit.points < rows.size()) {
      const std::size_t left_out = rows.size() - fit.points;
      out << prefix << "  " << left_out << (left_out == 1 ? " run" : " runs")
          << " left out: not ended at ENDPROG, no n, or n below 1 for a logarithm\n";
    }
    // The fit is drawn whatever the verdict was, also when there were too few sizes to judge.
    plot_fits.push_back({request.figure, form, fit});
  }
}

// Every file the sweep reads: the programs (and a code file's map), the
// data, the answers and the keys.
std::vector<std::string> Inputs(const LabOptions& options) {
  // OutputPathFaults gets this list beside the outputs. A new option that names a file to read
  // belongs here too.
  std::vector<std::string> inputs = options.programs;
  for (const std::string& program : options.programs) {
    // The map is listed by name alone, without looking whether it exists.
    if (fs::path(program).extension() == ".eje") inputs.push_back(fs::path(program).replace_extension(".map").string());
  }
  inputs.insert(inputs.end(), options.data.begin(), options.data.end());
  if (options.expect) {
    for (const std::string& data : options.data) inputs.push_back(ExpectedPath(*options.expect, data));
  }
  if (options.keys) inputs.push_back(*options.keys);
  return inputs;
}

// The files a sweep writes: all of them, or, when it was interrupted, the
// reports of what finished (a plot of part of the runs would mislead).
bool WriteFiles(const LabOptions& options, const std::vector<LabRow>& rows,
                const std::vector<ProgramResult>& programs, const ReportContext& context,
                const std::vector<PlotProgram>& plotted, std::ostream& err) {
  // In the lines below the write stands to the left of &&, so it runs even after an earlier
  // failure. Turned round, one bad path would keep the later reports from being written.
  bool written = true;
  if (options.csv) written = WriteOrComplain(*options.csv, CsvText(rows), err) && written;
  if (options.junit) written = WriteOrComplain(*options.junit, JunitXml(programs, context), err) && written;
  if (options.json) written = WriteOrComplain(*options.json, JsonReport(programs, context), err) && written;
  // The plots come last so that this return can skip them and still leave the reports written.
  if (context.interrupted || !(options.svg || options.png)) return written;
  const std::string title = options.programs.size() == 1
                                ? fs::path(options.programs.front()).filename().string() + ": time against n"
                                : std::to_string(options.programs.size()) + " programs: time against n";
  // The SVG text is made for --png alone as well, because the PNG is drawn from it.
  const std::string svg = PlotSvg(title, plotted, options.plot, options.axes);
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
  return written;
}

}  // namespace

std::string_view LabUsage() { return LabUsageText(); }

// Goes from checks to sweep to judging to output. Status 2 covers bad arguments, unusable input
// and files that cannot be written, 1 a failed grade or bound, and 128 plus the signal a stopped
// sweep.
int RunLab(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  bool help = false;
  bool version = false;
  // The help and version flags are looked at before the result: the parser then returns options
  // that may lack a program and data, which the rest of this function counts on.
  auto parsed = ParseLabOptions(arguments, help, version);
  if (help) {
    out << LabUsageText();
    return 0;
  }
  if (version) {
    out << VersionLine("pram-lab");
    return 0;
  }
  if (const auto* usage = std::get_if<LabUsageError>(&parsed)) {
    err << "pram-lab: error: " << usage->message << "\n" << "Try 'pram-lab --help'.\n";
    return 2;
  }
  const LabOptions& options = std::get<LabOptions>(parsed);

  // Everything is checked before the first run, so a mistake costs no time.
  // With several programs one that cannot be used is a failed submission.
  std::vector<LabProgram> programs;
  // A program with errors stays in the list, so that programs[p] and options.programs[p] remain
  // the same program in the loops below.
  for (const std::string& name : options.programs) {
    programs.push_back(LoadLabProgram(name));
    const LabProgram& program = programs.back();
    if (program.errors.empty()) continue;
    for (const std::string& error : program.errors) err << error << "\n";
    if (!options.several) {
      err << "pram-lab: error: no runs: the program " << name << " cannot be used\n";
      return 2;
    }
  }
  // The checks set this flag instead of returning, so one call names all the missing files and bad
  // paths it finds.
  bool missing = false;
  for (const std::string& data : options.data) {
    if (const ReadStatus status = TryRead(data); status != ReadStatus::Ok) {
      err << "pram-lab: error: cannot read the data file " << data << ReadFailureSuffix(status, data) << "\n";
      missing = true;
    } else if (options.expect) {
      const std::string expected = ExpectedPath(*options.expect, data);
      if (const ReadStatus status = TryRead(expected); status != ReadStatus::Ok) {
        err << "pram-lab: error: no expected output " << expected << " for " << data
            << ReadFailureSuffix(status, expected) << "\n";
        missing = true;
      }
    }
  }
  // Declared out here because the setups point to it; it has to outlive the sweep.
  std::string keys;
  if (options.keys) {
    const ReadStatus status = ReadWholeFile(*options.keys, keys);
    if (status != ReadStatus::Ok) {
      err << "pram-lab: error: cannot read the keys file " << *options.keys
          << ReadFailureSuffix(status, *options.keys) << "\n";
      missing = true;
    }
  }
  for (const std::string& fault : OutputPathFaults(options.Outputs(), Inputs(options))) {
    err << "pram-lab: error: " << fault << "\n";
    missing = true;
  }
  // Asked now, since otherwise the lack of a PNG would show only after the runs were done.
  if (options.png) {
    if (const std::string why = PngUnavailable(); !why.empty()) {
      err << "pram-lab: error: no PNG: " << why << "\n";
      missing = true;
    }
  }
  if (missing) return 2;
  // Parallel to options.data: sizes[d] belongs to data file d, and is empty when no n was found.
  std::vector<std::optional<int64_t>> sizes;
  for (const std::string& data : options.data) sizes.push_back(SizeOf(data, options.n_from_name));
  if (!options.bounds.empty()) {
    // Growth needs different sizes, not many files: files with n of 8, 8, 16 and 32 count as
    // three. Files without an n, or with one below 1, do not count.
    std::set<int64_t> distinct;
    for (const auto& n : sizes) {
      if (n && *n >= 1) distinct.insert(*n);
    }
    if (distinct.size() < GrowthEstimate::kGrowthSizes) {
      err << "pram-lab: error: --bound needs data files of " << GrowthEstimate::kGrowthSizes
          << " or more sizes n >= 1 to tell growth; these have " << distinct.size() << "\n";
      return 2;
    }
  }
  // Read once and shared by the programs, with the same index as options.data. Without --expect
  // the strings stay empty and unused, as JudgeRow then gets a null pointer.
  std::vector<std::string> expected(options.data.size());
  if (options.expect) {
    for (std::size_t d = 0; d < options.data.size(); ++d) {
      // The earlier check read these files too, but one may have gone since, so the status is
      // tested again.
      if (ReadWholeFile(ExpectedPath(*options.expect, options.data[d]), expected[d]) != ReadStatus::Ok) {
        err << "pram-lab: error: cannot read " << ExpectedPath(*options.expect, options.data[d]) << "\n";
        return 2;
      }
    }
  }

  // Every program, data file and seed in one sweep, on all cores.
  const uint32_t seeds = options.model == AccessModel::Arbitrary ? options.seeds.value_or(2) : 1;
  // The order is program, then data file, then seed, and the loop over rows counts on it. With 2
  // usable programs, 3 data files and 2 seeds there are 12 setups; the last data file of the
  // second program starts at (1 * 3 + 2) * 2 = 10.
  std::vector<HeadlessRunSetup> setups;
  for (const LabProgram& program : programs) {
    if (!program.errors.empty()) continue;
    for (const std::string& data : options.data) {
      for (uint32_t seed = 1; seed <= seeds; ++seed) {
        HeadlessRunSetup setup;
        // The setup holds pointers into programs and to keys, so neither may be changed or moved
        // until the sweep is over.
        setup.code = &program.code;
        setup.data_path = data;
        setup.keys = options.keys ? &keys : nullptr;
        setup.step_limit = options.step_limit;
        setup.timeout = options.timeout;
        setup.source_map = program.source_map.get();
        setup.model = options.model;
        setup.seed = seed;
        setups.push_back(setup);
      }
    }
  }
  std::vector<HeadlessRunResult> results = RunSweep(setups, options.jobs);
  // Asked once, so that the judging, the reports and the exit status agree even if a signal
  // arrives later.
  const bool interrupted = InterruptRequested();

  std::vector<LabRow> rows;
  // Index in results of the first seed of the current row.
  std::size_t next = 0;
  std::size_t finished_rows = 0;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    const std::string program_name = options.several ? options.programs[p] : std::string();
    // A rejected program had no setups, so it takes a single row and leaves next alone. Advancing
    // it would give the following programs the wrong results.
    if (!programs[p].errors.empty()) {
      LabRow row;
      row.program_index = p;
      row.program = program_name;
      row.compile_error = true;
      row.graded = options.expect.has_value();
      row.difference = "compile error";
      row.status = RunStatus::CompileError;
      std::string detail;
      for (const std::string& error : programs[p].errors) detail += error + "\n";
      row.detail = detail;
      // Counted as finished: there is nothing left to run for it, so an interrupted sweep does not
      // list it as outstanding.
      ++finished_rows;
      rows.push_back(std::move(row));
      continue;
    }
    for (std::size_t d = 0; d < options.data.size(); ++d, next += seeds) {
      LabRow row;
      row.program_index = p;
      row.program = program_name;
      row.data = options.data[d];
      row.n = sizes[d];
      // The first seed's run becomes the row's run, and its figures are the ones shown. The other
      // seeds stay in results, to be compared with it.
      row.run = std::move(results[next]);
      // True for EREW, CREW and COMMON, the models under which breaches are counted. ARBITRARY is
      // marked by seeded instead, when there is more than one seed.
      row.modelled = options.model != AccessModel::Off && options.model != AccessModel::Arbitrary;
      row.seeded = seeds > 1;
      bool finished = row.run.end != HeadlessEnd::Interrupted;
      // Index next + s ran with seed s + 1, hence the number passed on. One interrupted seed makes
      // the whole row unfinished.
      for (uint32_t s = 1; s < seeds; ++s) {
        const HeadlessRunResult& other = results[next + s];
        finished = finished && other.end != HeadlessEnd::Interrupted;
        // Keeps the first difference found; finished is tested so that a run cut short is not
        // compared.
        if (!row.depends && finished) row.depends = WinnerDependence(row.run, s + 1, other);
      }
      if (!finished) {
        // Stopped by Ctrl-C or SIGTERM: listed as such in the files only.
        row.finished = false;
        row.status = RunStatus::Interrupted;
        rows.push_back(std::move(row));
        continue;
      }
      // The null pointer tells the judge that there is no expected output, which an empty string
      // could not: an empty answer file is a valid one.
      JudgeRow(row, options, options.expect ? &expected[d] : nullptr);
      ++finished_rows;
      rows.push_back(std::move(row));
    }
  }
  // ProgramResult refers to its rows by pointer, so rows is not added to or reordered from here
  // on.
  const std::vector<ProgramResult> results_by_program = JudgePrograms(rows, options, interrupted);
  ReportContext context;
  context.data = options.data;
  context.interrupted = interrupted;
  if (interrupted) context.signal = StopSignalName(StopSignal());
  context.points = options.points;
  context.graded = options.expect.has_value();
  // Left empty when no model was asked for; the JSON report then writes null and the JUnit report
  // leaves the property out.
  if (options.model != AccessModel::Off) context.model = ModelName(options.model);

  out << TableText(rows);
  // A single program without "--" has an empty name in its rows, and the data file alone then
  // tells them apart.
  auto label = [&](const LabRow& row) {
    return row.program.empty() ? row.data : row.program + " on " + row.data;
  };
  // what the runs wrote is code page 437, unless asked for in UTF-8
  auto text = [&](const std::string& t) { return options.utf8 ? Utf8FromCodePage(t) : t; };
  for (const LabRow& row : rows) {
    if (!row.finished || row.compile_error) continue;
    if (row.graded && row.detail) {
      // A run that did not end at ENDPROG says why first: it explains what
      // the output lacks ("got: (end of output)" of a run that timed out).
      const std::string reason = EndReason(row.run);
      // The detail is written as it stands, with no line end added here. The "; " appears only
      // when there is a reason to part from it.
      out << "FAIL " << label(row) << ": " << text(reason.empty() ? reason : reason + "; ") << text(*row.detail);
    }
    // Graded rows stop here, passed or failed; the two messages below are for ungraded ones.
    if (row.graded) continue;
    // Ungraded, a run that did not end at ENDPROG says why in the source's terms.
    if (const std::string reason = EndReason(row.run); !reason.empty() && row.difference) {
      out << label(row) << ": " << text(reason) << "\n";
    }
    if (row.depends) out << label(row) << ": " << *row.depends << "\n";
  }
  if (interrupted) {
    err << "pram-lab: interrupted: " << finished_rows << " of " << rows.size() << " rows finished\n";
    // No plots are made after an interruption, hence the empty list. The exit status stays the
    // signal's, whatever the writing returns: 130 for SIGINT, which is signal 2.
    WriteFiles(options, rows, results_by_program, context, {}, err);
    return 128 + StopSignal();
  }

  std::vector<PlotProgram> plotted;
  for (const ProgramResult& program : results_by_program) {
    if (program.CompileError()) continue;
    const std::string prefix = options.several ? program.name + ": " : "";
    // The plot names its programs only when there is more than one, whereas the prefix of the text
    // lines follows "--", even with one program after all.
    PlotProgram plot{options.programs.size() > 1 ? fs::path(program.name).filename().string() : "", program.rows, {}};
    for (const FitRequest& request : options.fits) WriteFits(request, program.rows, prefix, out, plot.fits);
    for (const BoundVerdict& bound : program.bounds) out << prefix << BoundLine(bound) << "\n";
    plotted.push_back(std::move(plot));
  }
  // A difference counts as a failure only in a graded row, so without --expect a run that stopped
  // early does not by itself give status 1.
  bool failed = false;
  for (const ProgramResult& program : results_by_program) {
    const bool bound_failed = std::any_of(program.bounds.begin(), program.bounds.end(),
                                          [](const BoundVerdict& b) { return !b.holds; });
    const bool run_failed = std::any_of(program.rows.begin(), program.rows.end(),
                                        [&](const LabRow* row) { return row->graded && row->difference; });
    failed = failed || program.CompileError() || bound_failed || run_failed;
  }
  if (options.several) {
    out << "summary:\n";
    for (const ProgramResult& program : results_by_program) out << "  " << SummaryLine(program, options) << "\n";
  }
  // A file that could not be written outranks a failed grade: 2 is returned before 1 is
  // considered.
  if (!WriteFiles(options, rows, results_by_program, context, plotted, err)) return 2;
  return failed ? 1 : 0;
}

}  // namespace pram
