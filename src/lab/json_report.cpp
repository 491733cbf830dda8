// The JSON report: the sweep's score, its programs with their statuses,
// and a flat list of tests (one per program and data file, one per bound)
// with name, status, score, max_score and output, as autograders read a
// results file, and the figures of each run beside them.
#include <cmath>
#include <cstdio>
#include <string_view>

#include "lab/report.h"
#include "platform/version.h"

namespace pram {

namespace {

// A JSON string of UTF-8 text, the specials escaped.
std::string Quoted(std::string_view utf8) {
  std::string json = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': json += "\\\""; break;
      case '\\': json += "\\\\"; break;
      case '\n': json += "\\n"; break;
      case '\r': json += "\\r"; break;
      case '\t': json += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          json += escaped;
        } else {
          json.push_back(c);
        }
    }
  }
  return json + "\"";
}

// A JSON string of what the runs wrote (code page 437), or of the pram-lab's
// own words around it.
std::string String(std::string_view text) { return Quoted(Utf8FromCodePage(text)); }
// A JSON string of this computer's text: file names, the compiler's messages.
std::string Name(std::string_view text) { return Quoted(Utf8FromHostText(text)); }

std::string Number(double value) {
  if (!std::isfinite(value)) return "null";
  char text[40];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// "key": value pairs of one object on one line.
class Object {
 public:
  Object& Add(std::string_view key, const std::string& json) {
    text_ += (text_.empty() ? "" : ", ") + Quoted(key) + ": " + json;
    return *this;
  }
  std::string Text() const { return "{" + text_ + "}"; }

 private:
  std::string text_;
};

std::string Figures(const LabRow& row) {
  const HeadlessRunResult& run = row.run;
  Object figures;
  figures.Add("end", String(run.status))
      .Add("steps", std::to_string(run.steps))
      .Add("max", std::to_string(run.max_processor))
      .Add("seq", std::to_string(run.seq_time))
      .Add("par", std::to_string(run.par_time))
      .Add("cost", std::to_string(Cost(run)));
  if (row.modelled) figures.Add("breaches", std::to_string(run.breaches));
  return figures.Text();
}

// The feedback of a failed run: its reason, then the lines that differ.
std::string Feedback(const LabRow& row) {
  if (!row.finished) return "not finished: the sweep was interrupted";
  if (row.status == RunStatus::Passed) return "";
  return FailureText(row);
}

}  // namespace

std::string JsonReport(const std::vector<ProgramResult>& programs, const ReportContext& context) {
  double score = 0, max_score = 0;
  std::string program_list, tests;
  auto add_test = [&](const Object& test) { tests += std::string(tests.empty() ? "" : ",\n") + "    " + test.Text(); };
  for (const ProgramResult& program : programs) {
    score += program.score;
    max_score += program.max_score;
    Object entry;
    entry.Add("name", Name(program.name))
        .Add("status", String(StatusName(program.status)))
        .Add("score", Number(program.score))
        .Add("max_score", Number(program.max_score));
    if (program.CompileError()) entry.Add("output", Name(program.rows.front()->detail.value_or("")));
    program_list += std::string(program_list.empty() ? "" : ",\n") + "    " + entry.Text();

    if (program.CompileError()) {
      // Every data file is a test the program could not take.
      for (const std::string& data : context.data) {
        Object test;
        test.Add("name", Name(program.name + " on " + data))
            .Add("program", Name(program.name))
            .Add("data", Name(data))
            .Add("status", String("compile-error"))
            .Add("passed", "false")
            .Add("score", "0")
            .Add("max_score", Number(context.points))
            .Add("output", Name(program.rows.front()->detail.value_or("")));
        add_test(test);
      }
    } else {
      for (const LabRow* row : program.rows) {
        const bool passed = row->finished && row->status == RunStatus::Passed;
        Object test;
        test.Add("name", Name(program.name + " on " + row->data))
            .Add("program", Name(program.name))
            .Add("data", Name(row->data))
            .Add("n", row->n ? std::to_string(*row->n) : "null")
            .Add("status", String(StatusName(row->status)))
            .Add("passed", passed ? "true" : "false")
            .Add("score", Number(passed ? context.points : 0))
            .Add("max_score", Number(context.points));
        if (row->finished) test.Add("time", Number(row->run.seconds)).Add("figures", Figures(*row));
        test.Add("output", String(Feedback(*row)));
        add_test(test);
      }
    }
    for (const BoundVerdict& bound : program.bounds) {
      const std::string name = std::string(FigureName(bound.bound.figure)) + ":" + std::string(FormName(bound.bound.form));
      Object test;
      test.Add("name", Name(program.name + ": bound " + name))
          .Add("program", Name(program.name))
          .Add("bound", String(name))
          .Add("status", String(bound.holds ? "passed" : "bound"))
          .Add("passed", bound.holds ? "true" : "false")
          .Add("score", Number(bound.holds ? context.points : 0))
          .Add("max_score", Number(context.points));
      if (bound.winner) {
        test.Add("grows_as", String(FormName(bound.winner->form)))
            .Add("normalised_rms", Number(bound.winner->fit.normalised_rms));
      }
      test.Add("output", String(bound.text));
      add_test(test);
    }
  }
  std::string json = "{\n  \"tool\": \"pram-lab\",\n  \"version\": " + String(ReleaseVersion()) + ",\n";
  json += "  \"interrupted\": " + std::string(context.interrupted ? "true" : "false") + ",\n";
  if (context.interrupted) json += "  \"signal\": " + String(context.signal) + ",\n";
  json += "  \"model\": " + (context.model.empty() ? std::string("null") : String(context.model)) + ",\n";
  json += "  \"points\": " + Number(context.points) + ",\n";
  json += "  \"score\": " + Number(score) + ",\n  \"max_score\": " + Number(max_score) + ",\n";
  json += "  \"programs\": [\n" + program_list + (program_list.empty() ? "" : "\n") + "  ],\n";
  json += "  \"tests\": [\n" + tests + (tests.empty() ? "" : "\n") + "  ]\n}\n";
  return json;
}

}  // namespace pram
