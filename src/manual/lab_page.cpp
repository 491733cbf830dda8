// pram-lab(1)'s sections beyond its options: what its reports hold, and
// examples run at build time in the examples' folder.
#include "manual/lab_page.h"

#include <filesystem>
#include <sstream>
#include <vector>

#include "lab/lab.h"
#include "manual/roff.h"

namespace pram::manual {

namespace {

namespace fs = std::filesystem;

// The title goes into the request unescaped, so it must be plain words that roff reads as they
// stand.
std::string Section(std::string_view title) { return ".SH " + std::string(title) + "\n"; }

// Escaped guards each line of the text, so a paragraph may hold line ends, backslashes and leading
// points.
std::string Paragraph(std::string_view text) { return ".PP\n" + Escaped(text) + "\n"; }

// pram-lab's output in the examples' folder, as text.
std::string LabOutput(const std::string& examples, const std::vector<std::string>& arguments) {
  // The current folder belongs to the whole process. It is put back after the run because later
  // steps may use relative paths, among them source_dir itself and the output folder that the main
  // program writes to.
  const fs::path before = fs::current_path();
  fs::current_path(examples);
  // Both streams are caught, but just the normal output is returned; what the run writes to err
  // does not reach the page.
  std::ostringstream out, err;
  RunLab(arguments, out, err);
  fs::current_path(before);
  return out.str();
}

// .TP takes the next input line as the tag and what follows as its indented body, so the tag has
// to stay on one line.
std::string Entry(std::string_view tag, std::string_view text) {
  return ".TP\n\\fB" + Escaped(tag) + "\\fR\n" + Escaped(text) + "\n";
}

}  // namespace

// pram-lab's reports, and two examples: a sweep with its fits, a course.
std::string LabPageSections(const std::string& source_dir) {
  const std::string examples = (fs::path(source_dir) / "examples").string();
  std::string out = Section("REPORTS");
  // This text and the three entries below are written by hand, not drawn from the lab's code. A
  // status class, column or field renamed there has to be renamed here too.
  out += Paragraph(
      "Each run has a status class: passed, or what failed, the gravest first: run-time-error, timed-out, "
      "step-limit, output-limit, breach, depends-on-winner, wrong-output (a run that fails in several ways "
      "gets the gravest), and a reason in words (where the output first differs, the breach as the simulator's "
      "MODEL reports it at its source line, \"run-time error at file:line\", the limit that cut the run). A "
      "program's status is compile-error, else the gravest of its runs, else bound when a bound failed.");
  out += Entry("--csv FILE",
               "One line per run under the header data,n,status,steps,max_processor,seq_time,par_time,cost,"
               "t1,t2,t4,t8,t16,t32, with program first when there are several, breaches after it under a "
               "model, winner under ARBITRARY with seeds, and grade and difference when graded. Fields with a "
               "comma, a quote or a line end are quoted as RFC 4180 has it. A run not finished when the sweep "
               "was stopped has the status interrupted and no figures.");
  out += Entry("--junit FILE",
               "A testsuites element of a testsuite per program (tests, failures, errors, skipped, time; its "
               "status, score and max_score as properties), a testcase per data file with classname (the "
               "program), name (the data file) and time, the run's status and figures (n, end, steps, max, "
               "seq, par, cost, breaches) as property elements and its output as system-out. A failed run "
               "holds a failure, one that stopped with a run-time error an error, with the reason as message "
               "and the status class as type; a program that does not compile is one testcase holding one "
               "error; each bound is a testcase of its own; a run not finished is skipped.");
  out += Entry("--json FILE",
               "One object: tool, version, interrupted (and signal), model, points, score and max_score; "
               "programs, each with name, status, score and max_score (and the compiler's errors as output); "
               "and tests, one per program and data file and one per bound, each with name, program, status, "
               "passed, score, max_score and output (the feedback a student reads), a run's data, n, time and "
               "figures (end, steps, max, seq, par, cost, breaches), a bound's grows_as and normalised_rms. "
               "Text is UTF-8.");
  out += Section("EXAMPLES");
  out += Paragraph(
      "A sweep of the sum example over n = 2 to 32, in the examples' folder (share/pram/examples), its "
      "Par Time fitted to log n and its Seq Time to n; the table comes first, then the fits:");
  // The arguments go straight to RunLab with no shell between, so the files that the printed
  // command names as sweep/n*.txt are listed one by one, in the order a shell would sort them. The
  // two digits in n02 to n32 make that order the numeric one.
  const std::string sweep = LabOutput(examples, {"--fit", "par:logn", "--fit", "seq:n", "sum.pasm", "sweep/n02.txt",
                                                 "sweep/n04.txt", "sweep/n08.txt", "sweep/n16.txt", "sweep/n32.txt"});
  // The line end in the pattern ties "fit " to the start of a line, so the same word inside the
  // table does not match. The + 1 below then steps over that line end. Without a match the example
  // shows the command alone.
  const std::size_t first_fit = sweep.find("\nfit ");
  const std::string fits = first_fit == std::string::npos ? "" : sweep.substr(first_fit + 1);
  // The printed command ends in tail -4, while the text under it is everything from the first fit
  // line on. The two agree as long as the fits are the last four lines of the output, so a change
  // to the fits asked for above may need another number here.
  out += Verbatim("$ pram-lab --fit par:logn --fit seq:n sum.pasm sweep/n*.txt | tail -4\n" + fits);
  out += Paragraph(
      "A course: every submission before --, every data file after it, each run under CREW, cut off "
      "after 10 seconds or 10^8 steps, graded against answers/NAME.out, Par Time bound by ceil(log n); "
      "the reports for the course's CI and its autograder:");
  // Unlike the sweep, this command is not run at build time, so its options must be kept in step
  // with the lab's by hand. The doubled backslashes give the shell's line continuation, which
  // Verbatim then escapes for roff.
  out += Verbatim(
      "$ pram-lab --model CREW --timeout 10 --step-limit 100000000 \\\n"
      "    --bound par:clogn --expect answers/ --junit report.xml \\\n"
      "    --json results.json submissions/*.pal -- data/*.txt\n");
  out += Paragraph(
      "Below the table each failed run shows the two lines that differ, with a caret under the first "
      "difference; the summary gives a line per program. The same with -b passes an output that differs "
      "in blanks only.");
  return out;
}

}  // namespace pram::manual
