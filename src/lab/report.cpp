// The table and the CSV: the same columns, aligned for reading or
// separated by commas for a spreadsheet.
#include "lab/report.h"

#include <algorithm>

#include "platform/code_page_text.h"
#include "platform/terminal.h"

namespace pram {

namespace {

// A table column: its header, and whether its cells are aligned right as figures or left as text.
struct Column {
  std::string header;
  bool numeric;
};

// Which optional columns the rows have.
struct Shape {
  bool programs = false;  // several programs: a program column first
  bool modelled = false;
  bool seeded = false;
  bool graded = false;
};

// One row with a property is enough to give every row the column, so the lines stay equally long;
// rows without it get a filler from Fields. Unfinished rows count here too.
Shape ShapeOf(const std::vector<LabRow>& rows) {
  Shape shape;
  for (const LabRow& row : rows) {
    shape.programs = shape.programs || !row.program.empty();
    shape.modelled = shape.modelled || row.modelled;
    shape.seeded = shape.seeded || row.seeded;
    shape.graded = shape.graded || row.graded;
  }
  return shape;
}

// The table's columns, in the order in which Fields fills them: a column added or moved here must
// change there as well, and in CsvText, which writes its own header.
std::vector<Column> Columns(Shape shape) {
  std::vector<Column> columns;
  if (shape.programs) columns.push_back({"program", false});
  const std::vector<Column> common = {{"data", false}, {"n", true},   {"status", false},
                                 {"steps", true}, {"max", true}, {"seq", true},
                                 {"par", true},   {"cost", true}};
  columns.insert(columns.end(), common.begin(), common.end());
  for (const char* p : {"1", "2", "4", "8", "16", "32"}) {
    columns.push_back({std::string("t") + p + " (Brent)", true});
  }
  if (shape.modelled) columns.push_back({"breaches", true});
  if (shape.seeded) columns.push_back({"winner", false});
  if (shape.graded) columns.push_back({"grade", false});
  return columns;
}

// One row's cells, for the table or the CSV. All three ways through (unfinished, compile error,
// run) must give the same number of fields for a given shape, or the cells slip under the wrong
// headers. The CSV has one field more than the table when graded, the difference.
std::vector<std::string> Fields(const LabRow& row, Shape shape, bool for_table) {
  const HeadlessRunResult& run = row.run;
  const std::string none = for_table ? "-" : "";
  std::vector<std::string> fields;
  if (shape.programs) fields.push_back(row.program);
  if (!row.finished) {
    // Stopped with the sweep: no figures.
    fields.insert(fields.end(), {row.data, row.n ? std::to_string(*row.n) : none, "interrupted"});
    // Five figures from steps to cost, then the six Brent times.
    fields.resize(fields.size() + 5 + 6, none);
    if (shape.modelled) fields.push_back(none);
    if (shape.seeded) fields.push_back(none);
    if (shape.graded) fields.push_back(none);
    // The grade stays blank, neither pass nor FAIL; the reason goes into the difference column.
    if (shape.graded && !for_table) fields.push_back("not finished: the sweep was interrupted");
    return fields;
  }
  if (row.compile_error) {
    // No run: the figures are blank.
    fields.insert(fields.end(), {none, none, "compile error"});
    fields.resize(fields.size() + 5 + 6, none);
    if (shape.modelled) fields.push_back(none);
    if (shape.seeded) fields.push_back(none);
  } else {
    fields.insert(fields.end(), {row.data, row.n ? std::to_string(*row.n) : none, run.status,
                                 std::to_string(run.steps), std::to_string(run.max_processor),
                                 std::to_string(run.seq_time), std::to_string(run.par_time),
                                 std::to_string(Cost(run))});
    // The table puts the bound in brackets after the time, as in "12 (12.5)"; the CSV keeps the
    // bare number so that a spreadsheet can calculate with it.
    for (const BrentRow& brent : run.brent) {
      fields.push_back(std::to_string(brent.time) +
                       (for_table ? " (" + Fixed(brent.bound, 1) + ")" : ""));
    }
    // A run with fewer than six Brent rows is filled up, so that the optional columns after them
    // keep their places.
    for (std::size_t p = run.brent.size(); p < 6; ++p) fields.push_back(none);
    if (shape.modelled) fields.push_back(row.modelled ? std::to_string(run.breaches) : none);
    // The table says whether the seeds agreed; the CSV how they differ.
    if (shape.seeded) fields.push_back(row.depends ? (for_table ? "depends" : *row.depends) : (for_table ? "same" : ""));
  }
  if (shape.graded) {
    // A compile error fails the grade whatever difference holds; otherwise a row passes exactly
    // when it has no difference.
    const std::optional<std::string> difference = row.compile_error ? "compile error" : row.difference;
    std::string grade = difference ? "FAIL" : "pass";
    if (difference && for_table) grade += " " + *difference;
    fields.push_back(grade);
    if (!for_table) {
      std::string text = difference.value_or("");
      if (row.detail) text += "\n" + *row.detail;
      fields.push_back(text);
    }
  }
  return fields;
}

// Quotes a field only where it must be, doubling the quotes within: a,b becomes "a,b" in quotes,
// and a single quote mark becomes four. The line ends in a detail thus stay inside one field.
std::string CsvField(const std::string& field) {
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

}  // namespace

std::string Utf8FromHostText(std::string_view text) {
  std::string utf8;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // An ASCII byte or a well-formed UTF-8 character stays; any other byte
    // is taken as code page 437.
    std::size_t length = byte < 0x80 ? 1 : 0;
    // Tried at each position, so text may mix both kinds: a well-formed character is copied whole,
    // while a lone byte 0x82, which cannot begin one, becomes the e with an acute accent of code
    // page 437.
    if (const auto character = Utf8CharacterAt(text, i)) length = character->length;
    if (length > 0) {
      utf8.append(text.substr(i, length));
      i += length;
    } else {
      utf8 += Cp437ToUtf8(byte);
      ++i;
    }
  }
  return utf8;
}

// Unlike Utf8FromHostText, this never looks for UTF-8: the bytes C3 A9 become two characters here
// and stay one there.
std::string Utf8FromCodePage(std::string_view text) {
  std::string utf8;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 128) {
      utf8.push_back(c);
    } else {
      utf8 += Cp437ToUtf8(byte);
    }
  }
  return utf8;
}

std::string ShownOutput(std::string_view output) {
  constexpr std::size_t kShown = std::size_t{64} << 10;
  std::string text;
  const std::string_view head = output.substr(0, kShown);
  for (std::size_t i = 0; i < head.size(); ++i) {
    // Looks ahead in output, not in head, so that a CR LF split by the 64 KiB limit still loses
    // its CR. A CR without LF after it is kept.
    if (head[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') continue;
    text.push_back(head[i]);
  }
  if (output.size() > kShown) {
    // The note gets a line of its own even when the cut falls within a line. It counts the bytes
    // as the run wrote them, CRs included: 70000 bytes give "4464 bytes more".
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += "... and " + std::to_string(output.size() - kShown) + " bytes more\n";
  }
  return text;
}

std::string FailureText(const LabRow& row) {
  // Without a difference the status name stands in, so the text is not empty for a known status.
  const std::string reason = row.difference.value_or(std::string(StatusName(row.status)));
  if (!row.detail) return reason;
  // The detail begins with the place: "line 1, column 7:".
  if (row.detail->rfind(reason + ":", 0) == 0) return *row.detail;
  return reason + "\n" + *row.detail;
}

std::string_view StatusName(RunStatus status) {
  // No default, so that a compiler can warn when a new RunStatus has no name here.
  switch (status) {
    case RunStatus::Passed: return "passed";
    case RunStatus::WrongOutput: return "wrong-output";
    case RunStatus::Breach: return "breach";
    case RunStatus::DependsOnWinner: return "depends-on-winner";
    case RunStatus::TimedOut: return "timed-out";
    case RunStatus::StepLimit: return "step-limit";
    case RunStatus::OutputLimit: return "output-limit";
    case RunStatus::RunTimeError: return "run-time-error";
    case RunStatus::CompileError: return "compile-error";
    case RunStatus::Bound: return "bound";
    case RunStatus::Interrupted: return "interrupted";
  }
  return "";
}

uint64_t Cost(const HeadlessRunResult& run) {
  // Both factors are widened before multiplying, so that the product is formed in 64 bits.
  return uint64_t{run.max_processor} * uint64_t{run.par_time};
}

double FigureValue(const LabRow& row, Figure figure) {
  switch (figure) {
    case Figure::Par: return row.run.par_time;
    case Figure::Seq: return row.run.seq_time;
    case Figure::Max: return row.run.max_processor;
    // A double holds whole numbers exactly up to 2 to the 53rd; a larger cost is rounded here,
    // though not in the table or the CSV.
    case Figure::Cost: return static_cast<double>(Cost(row.run));
  }
  return 0;
}

// Builds all cells first, since each column is as wide as its longest cell or header. Without
// finished rows only the header is left.
std::string TableText(const std::vector<LabRow>& rows) {
  const Shape shape = ShapeOf(rows);
  const std::vector<Column> columns = Columns(shape);
  std::vector<std::vector<std::string>> cells;
  for (const LabRow& row : rows) {
    if (row.finished) cells.push_back(Fields(row, shape, true));
  }
  std::vector<std::size_t> widths;
  for (const Column& column : columns) widths.push_back(column.header.size());
  for (const auto& line : cells) {
    // Indexed by the field's place, so a row must not have more fields than there are columns.
    for (std::size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
  }
  auto format = [&](const std::vector<std::string>& line) {
    std::string text;
    for (std::size_t c = 0; c < line.size(); ++c) {
      const std::size_t pad = widths[c] - line[c].size();
      if (c > 0) text += "  ";
      if (columns[c].numeric) text.append(pad, ' ');
      text += line[c];
      // Text in the last column is not padded, which keeps blanks off the line's end.
      if (!columns[c].numeric && c + 1 < line.size()) text.append(pad, ' ');
    }
    return text + "\n";
  };
  std::vector<std::string> header;
  for (const Column& column : columns) header.push_back(column.header);
  std::string text = format(header);
  for (const auto& line : cells) text += format(line);
  return text;
}

std::string CsvText(const std::vector<LabRow>& rows) {
  const Shape shape = ShapeOf(rows);
  std::string text = shape.programs ? "program," : "";
  // These names differ from the table's headers but must follow the same order as Fields.
  text += "data,n,status,steps,max_processor,seq_time,par_time,cost,t1,t2,t4,t8,t16,t32";
  if (shape.modelled) text += ",breaches";
  if (shape.seeded) text += ",winner";
  if (shape.graded) text += ",grade,difference";
  text += "\n";
  for (const LabRow& row : rows) {
    // Unfinished rows are written too, unlike in the table.
    const std::vector<std::string> fields = Fields(row, shape, false);
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (c > 0) text += ",";
      text += CsvField(fields[c]);
    }
    text += "\n";
  }
  return text;
}

}  // namespace pram
