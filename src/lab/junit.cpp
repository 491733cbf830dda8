// The JUnit XML report, in the form CI report readers take: <testsuites>
// of <testsuite name tests failures errors skipped time> of <testcase
// classname name time>, each with its figures as <properties>, a failed
// case holding <failure message type>text</failure> (<error> for a program
// that stopped with a run-time error or could not be compiled), the run's
// output as <system-out>.
#include <cstdio>
#include <string_view>

#include "lab/report.h"
#include "tools/xml_text.h"

namespace pram {

namespace {

// What the runs wrote (code page 437), and pram-lab's words around it.
std::string XmlText(std::string_view text) { return XmlEscaped(Utf8FromCodePage(text)); }
// This computer's text: file names, the compiler's messages.
std::string HostText(std::string_view text) { return XmlEscaped(Utf8FromHostText(text)); }

// Fixed point with six decimals keeps an exponent out of the time attributes: 1.5 becomes
// "1.500000".
std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  return text;
}

// Both name and value pass through XmlText, so callers hand over plain text, not text already
// escaped. The result is a whole line, and callers join properties by simple concatenation.
std::string Property(const std::string& name, const std::string& value) {
  return "        <property name=\"" + XmlText(name) + "\" value=\"" + XmlText(value) + "\"/>\n";
}

// The tallies of one testsuite; a second instance in JunitXml sums them for the root element.
struct Counts {
  std::size_t tests = 0, failures = 0, errors = 0, skipped = 0;
  double seconds = 0;
  void Add(const Counts& more) {
    tests += more.tests;
    failures += more.failures;
    errors += more.errors;
    skipped += more.skipped;
    seconds += more.seconds;
  }
  // Begins with a blank, because the callers append it straight after the closing quote of the
  // name attribute.
  std::string Attributes() const {
    return " tests=\"" + std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" +
           std::to_string(errors) + "\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + Seconds(seconds) + "\"";
  }
};

// One testcase; result: "" for a pass, else the whole <failure>, <error>
// or <skipped> element.
std::string Case(const std::string& program, const std::string& name, double seconds, const std::string& properties,
                 const std::string& result, const std::string& output) {
  // Program and case names come from file names, so they take HostText, while the run's output
  // below takes XmlText. Swapping the two would garble letters beyond ASCII.
  std::string xml = "    <testcase classname=\"" + HostText(program) + "\" name=\"" + HostText(name) + "\" time=\"" +
                    Seconds(seconds) + "\">\n";
  if (!properties.empty()) xml += "      <properties>\n" + properties + "      </properties>\n";
  // Goes in unescaped: it is already a finished element, or empty for a pass.
  xml += result;
  if (!output.empty()) xml += "      <system-out>" + XmlText(output) + "</system-out>\n";
  return xml + "    </testcase>\n";
}

// The message is converted as code page 437 in either case; host_text switches the body alone, for
// the compiler's messages.
std::string Result(const char* element, RunStatus status, const std::string& message, const std::string& text,
                   bool host_text = false) {
  return std::string("      <") + element + " message=\"" + XmlText(message) + "\" type=\"" +
         std::string(StatusName(status)) + "\">" + (host_text ? HostText(text) : XmlText(text)) + "</" + element +
         ">\n";
}

// Counts the row as one test and at most one of skipped, errors and failures, so the passes are
// the tests less those three.
std::string RunCase(const std::string& program, const LabRow& row, Counts& counts, const ReportContext& context) {
  ++counts.tests;
  // An unfinished row returns before its run is looked at, so it adds no seconds and shows no
  // figures.
  if (!row.finished) {
    ++counts.skipped;
    return Case(program, row.data, 0, Property("status", "interrupted"),
                "      <skipped message=\"" + XmlText("not finished: the sweep was stopped by " + context.signal) +
                    "\"/>\n",
                "");
  }
  const HeadlessRunResult& run = row.run;
  counts.seconds += run.seconds;
  // "status" is the verdict on the row, "end" below is how the run itself ended; a run can end
  // normally and still fail its grading.
  std::string properties = Property("status", std::string(StatusName(row.status)));
  if (row.n) properties += Property("n", std::to_string(*row.n));
  properties += Property("end", run.status) + Property("steps", std::to_string(run.steps)) +
                Property("max", std::to_string(run.max_processor)) + Property("seq", std::to_string(run.seq_time)) +
                Property("par", std::to_string(run.par_time)) + Property("cost", std::to_string(Cost(run)));
  if (row.modelled) properties += Property("breaches", std::to_string(run.breaches));
  std::string result;
  if (row.status != RunStatus::Passed) {
    // The short difference serves as the message; a failed row without one falls back on the name
    // of its status. FailureText fills the body.
    const std::string message = row.difference.value_or(std::string(StatusName(row.status)));
    const bool error = row.status == RunStatus::RunTimeError;
    // The conditional yields a reference, so the increment lands in the counter chosen. It must
    // pick as the element name below does, or the totals contradict the cases.
    ++(error ? counts.errors : counts.failures);
    result = Result(error ? "error" : "failure", row.status, message, FailureText(row));
  }
  return Case(program, row.data, run.seconds, properties, result, ShownOutput(run.output));
}

}  // namespace

// The suites are built first, as the attributes of the root element need the totals over all
// programs.
std::string JunitXml(const std::vector<ProgramResult>& programs, const ReportContext& context) {
  std::string suites;
  Counts all;
  for (const ProgramResult& program : programs) {
    Counts counts;
    std::string cases;
    if (program.CompileError()) {
      // No run: one error, the compiler's messages its text.
      counts.tests = counts.errors = 1;
      // Relies on a rejected program having a row: RunLab gives it exactly one, with the messages
      // in detail.
      const std::string errors = program.rows.front()->detail.value_or("");
      cases = Case(program.name, "compile", 0, Property("status", "compile-error"),
                   Result("error", RunStatus::CompileError, "compile error", errors, true), "");
    } else {
      for (const LabRow* row : program.rows) cases += RunCase(program.name, *row, counts, context);
    }
    // Bounds count as tests beside the runs: three data files and two bounds give tests="5". They
    // take no time of their own.
    for (const BoundVerdict& bound : program.bounds) {
      ++counts.tests;
      const std::string name = "bound " + std::string(FigureName(bound.bound.figure)) + ":" +
                               std::string(FormName(bound.bound.form));
      std::string properties = Property("status", bound.holds ? "passed" : "bound");
      if (bound.winner) properties += Property("grows as", std::string(FormName(bound.winner->form)));
      std::string result;
      if (!bound.holds) {
        ++counts.failures;
        result = Result("failure", RunStatus::Bound, bound.text, bound.text);
      }
      cases += Case(program.name, name, 0, properties, result, "");
    }
    std::string properties = Property("status", std::string(StatusName(program.status)));
    char score[64];
    // The buffer can serve twice because Property copies the text into its own string before the
    // next snprintf. A score of 2.5 is written "2.5", 3 is written "3".
    std::snprintf(score, sizeof score, "%g", program.score);
    properties += Property("score", score);
    std::snprintf(score, sizeof score, "%g", program.max_score);
    properties += Property("max_score", score);
    if (!context.model.empty()) properties += Property("model", context.model);
    if (context.interrupted) properties += Property("interrupted", context.signal);
    suites += "  <testsuite name=\"" + HostText(program.name) + "\"" + counts.Attributes() + ">\n" +
              "    <properties>\n" + properties + "    </properties>\n" + cases + "  </testsuite>\n";
    // Added last, once the runs and the bounds of this program are both counted.
    all.Add(counts);
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"pram-lab\"" + all.Attributes() + ">\n" +
         suites + "</testsuites>\n";
}

}  // namespace pram
