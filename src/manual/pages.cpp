// The manual pages, drawn from the tables the programs print.
#include "manual/pages.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "compiler/compiler.h"
#include "console/command_line.h"
#include "console/commands.h"
#include "console/simulator.h"
#include "lab/lab.h"
#include "manual/debian_changelog.h"
#include "manual/lab_page.h"
#include "manual/roff.h"
#include "manual/usage_text.h"
#include "platform/scripted_terminal.h"
#include "platform/version.h"
#include "tools/source_assembler.h"

namespace pram::manual {

namespace {

namespace fs = std::filesystem;

// The pages are dated from the version: the date of its CHANGELOG.md heading.
std::string release_date;

// Builds the lines that open a page. It reads release_date, so ManualPages must have set that
// first. Header("pram-eje", 5, false) for version 2.1.0 gives .TH PRAM\-EJE 5 2027-01-03 "pram
// 2.1.0" "File Formats".
std::string Header(std::string_view name, int section, bool tables) {
  std::string upper(name);
  // toupper is undefined for negative values, and a char may be negative, hence the cast by way of
  // unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const char* volume = section == 1 ? "User Commands" : section == 5 ? "File Formats" : "Miscellaneous";
  // The comment with the letter t tells man to run the page through tbl. It works only as the very
  // first line of the page, so nothing may be put before it.
  return std::string(tables ? "'\\\" t\n" : "") +
         ".\\\" Made at build time by pram-man from the programs' own tables and documents.\n" +
         ".TH " + Escaped(upper) + " " + std::to_string(section) + " " + release_date + " \"pram " +
         Escaped(ReleaseVersion()) + "\" \"" + volume + "\"\n";
}

// Tools that index manual pages, such as whatis and apropos, look for this form: the name, an
// escaped dash, the summary, all on one line.
std::string NameSection(std::string_view name, std::string_view summary) {
  return ".SH NAME\n" + Escaped(name) + " \\- " + Escaped(summary) + "\n";
}

// The title is not escaped, so callers pass plain words.
std::string Section(std::string_view title) { return ".SH " + std::string(title) + "\n"; }

std::string Paragraph(std::string_view text) { return ".PP\n" + Escaped(text) + "\n"; }

// "pram [--step-limit N] [--] [program]" with the program's name in bold.
std::string Synopsis(const HelpParts& usage) {
  std::string out = Section("SYNOPSIS");
  for (std::size_t k = 0; k < usage.forms.size(); ++k) {
    const std::string& form = usage.forms[k];
    const std::size_t blank = form.find(' ');
    // Fill mode would run the forms together into one paragraph; the break keeps each on a line of
    // its own.
    if (k > 0) out += ".br\n";
    out += "\\fB" + Escaped(form.substr(0, blank)) + "\\fR";
    // The rest keeps its leading blank, which parts it from the bold name. A form that is a name
    // alone has no rest.
    if (blank != std::string::npos) out += Escaped(form.substr(blank));
    out += "\n";
  }
  return out;
}

std::string Options(const HelpParts& usage, std::string_view title) {
  std::string out = Section(title);
  for (const UsageOption& option : usage.options) {
    // The names have to fit one input line, since .TP takes just the next line as the tag.
    out += ".TP\n\\fB" + Escaped(option.names) + "\\fR\n" + Escaped(option.description) + "\n";
  }
  return out;
}

std::string Description(const HelpParts& usage) {
  std::string out;
  for (const std::string& paragraph : usage.description) out += Paragraph(paragraph);
  return out;
}

std::string Notes(const HelpParts& usage) {
  std::string out;
  // Notes keep their own line breaks, unlike the paragraphs of Description, which are filled.
  for (const std::string& note : usage.notes) out += Verbatim(note);
  return out;
}

// Lists every page but the one it stands on. self is the name without its section, as in
// "pram-lab".
std::string SeeAlso(std::string_view self) {
  static constexpr std::string_view kPages[] = {"pram(1)", "pram-asm(1)", "pramc(1)", "pram-lab(1)",
                                                "pram-eje(5)", "pram-map(5)", "pram-pal(7)"};
  std::string out = Section("SEE ALSO");
  bool first = true;
  for (const std::string_view page : kPages) {
    // The whole name is compared, so "pram" leaves out pram(1) and not pram-asm(1).
    if (page.substr(0, page.find('(')) == self) continue;
    const std::size_t open = page.find('(');
    // The comma goes before each page but the first one written, so leaving a page out, even the
    // first or the last, leaves no stray comma.
    out += std::string(first ? "" : ",\n") + "\\fB" + Escaped(page.substr(0, open)) + "\\fR" +
           std::string(page.substr(open));
    first = false;
  }
  return out + "\n";
}

// One command of the table: its forms (the details' unindented lines) as
// the tag, its HELP line and the details' text as the body, where a line
// indented further (an example of output) stays a line of its own.
std::string CommandEntry(const Command& command) {
  std::string forms;
  std::string text;
  // True while text has an open .nf block. It is carried from line to line, so that .nf and .fi
  // are written just where the kind of line changes.
  bool example = false;
  std::string_view details = command.details;
  while (!details.empty()) {
    const std::size_t end = details.find('\n');
    const std::string_view line = details.substr(0, end);
    if (line.starts_with(" ")) {
      const std::size_t indent = line.find_first_not_of(' ');
      // A line of blanks has no first character, and substr would throw on npos; the min turns
      // that into the line's end and so into empty words.
      const std::string words = Escaped(line.substr(std::min(indent, line.size())));
      // The assignment inside the condition sets the new state and picks the request in one step.
      // With indents 2, 6, 6, 2 the first line writes no request, the second .nf, the third none
      // and the last .fi.
      if ((indent > 2) != example) text += (example = indent > 2) ? ".nf\n" : ".fi\n";
      text += (example ? "  " : "") + words + "\n";
    } else if (!line.empty()) {
      // .TP opens the entry and each .TQ adds a further tag to it, so several forms share one
      // body.
      forms += std::string(forms.empty() ? ".TP\n" : ".TQ\n") + "\\fB" + Escaped(line) + "\\fR\n";
    }
    // The last line may lack a line end; stepping past npos would wrap round to 0 and the loop
    // would not end.
    if (end == std::string_view::npos) break;
    details.remove_prefix(end + 1);
  }
  // Details without an unindented line name no form, so the keyword serves as the tag.
  if (forms.empty()) forms = ".TP\n\\fB" + Escaped(command.keyword) + "\\fR\n";
  std::string summary(command.summary);
  if (!summary.empty()) summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  // The body starts below the forms, also where the last form is short.
  if (example) text += ".fi\n";
  // The full stop is added here, so a summary in the table should not bring its own. The second
  // break keeps the details from being filled onto the summary's line.
  return forms + ".br\n" + Escaped(summary) + ".\n.br\n" + text;
}

// Which commands HELP's list leaves to HELP word, named from the table.
std::string AddedCommandsNote() {
  // The views point at the table's keywords and are used before this function returns.
  std::vector<std::string_view> added;
  for (const Command& command : CommandTable()) {
    if (!command.listed) added.push_back(command.keyword);
  }
  if (added.empty()) return "";
  // The note starts with a blank because Commands joins it to the end of a sentence. With no such
  // commands it is empty, and the paragraph reads on without a gap.
  std::string note = " Added later and told by HELP word only (HELP's list keeps its first form): ";
  for (std::size_t k = 0; k < added.size(); ++k) {
    // Three names come out as "A, B and C", two as "A and B".
    if (k > 0) note += k + 1 == added.size() ? " and " : ", ";
    note += added[k];
  }
  return note + ".";
}

std::string Commands() {
  std::string out = Section("COMMANDS");
  out += Paragraph(
      "At the prompt (CONTROL|T0>, or P5|T0> when IMP chose processor 5; the number after T "
      "is the step count) type a command. Type the whole keyword; anything may follow it, and "
      "lower case is accepted. A line that chooses no command lists the commands. At the "
      "prompt, HELP lists the commands with the line below, HELP word tells one command, and "
      "HELP mnemonic one instruction." + AddedCommandsNote() + " The commands:");
  // The commands are sorted by pointer, which leaves the table itself in its own order; HELP's
  // list is drawn from that table. The addresses are good for as long as the table stays in place.
  std::vector<const Command*> rows;
  for (const Command& command : CommandTable()) rows.push_back(&command);
  std::sort(rows.begin(), rows.end(), [](const Command* a, const Command* b) { return a->keyword < b->keyword; });
  // The bare number has no keyword to sort by and is not a row of the table, so it is put ahead of
  // the sorted commands.
  out += CommandEntry(BareNumberHelp());
  for (const Command* command : rows) out += CommandEntry(*command);
  return out;
}

// The simulator's output for a scripted session in the examples' folder, as
// text: what a user sees.
std::string Session(const std::string& examples, const char* program, std::string script) {
  // The program and its data are named relative to the examples' folder, so the session runs
  // there. The old folder is restored for the same reason as in LabOutput: relative paths used
  // afterwards must still resolve.
  const fs::path before = fs::current_path();
  fs::current_path(examples);
  ScriptedTerminal terminal(std::move(script));
  RunSimulator(terminal, program, 1'000'000, kUnboundedSteps);
  fs::current_path(before);
  // The conversion also drops carriage returns, so the search below meets bare line ends. Output
  // with nothing but line ends gives npos, and the erase then leaves an empty text.
  std::string text = ConsoleTextAsUtf8(terminal.Output());
  text.erase(0, text.find_first_not_of('\n'));  // the banner's blank lines
  return text;
}

std::string SimulatorPage(const std::string& source_dir) {
  HelpParts usage = ParseHelp(pram::UsageText());
  // Just the options of this second result are used; the line and blank line put in front take the
  // place of a usage text and do not reach the page.
  const HelpParts added = ParseHelp(std::string("x\n\n") + std::string(pram::AddedOptionsText()));
  // The added options stand before --help and --version, as the others do.
  const auto help = std::find_if(usage.options.begin(), usage.options.end(),
                                 [](const UsageOption& option) { return option.names.starts_with("--help"); });
  // Without a --help entry, help is the end of the list and the added options go last. The
  // iterator is not used again, since the insertion may move the list.
  usage.options.insert(help, added.options.begin(), added.options.end());
  const std::string examples = (fs::path(source_dir) / "examples").string();
  std::string out = Header("pram", 1, false);
  out += NameSection("pram", "a simulator of a Parallel Random Access Machine");
  out += Synopsis(usage);
  out += Section("DESCRIPTION") + Description(usage);
  out += Paragraph(
      "pram loads a code file (.eje) and runs it on the simulated machine: one control "
      "processor and 32 elemental processors running one stack-machine program of 64 "
      "instructions over a shared data memory of 16383 words. Commands at its prompt run, step "
      "and trace the program, show and edit processors and memory, assemble and list code, set "
      "breakpoints and watchpoints, check the runs against an access model and report the "
      "run's complexity figures. Code comes from pram-asm (assembler source) or pramc (PAL).");
  out += Paragraph(
      "Files are read and written relative to the current folder. The console writes code page "
      "437 text; at a UTF-8 terminal it is shown in UTF-8.");
  out += Options(usage, "OPTIONS") + Notes(usage);
  out += Commands();
  out += Section("THE TRACE PAGE");
  out += Paragraph(
      "TRACE, MAKE, UNTIL and a stop at a breakpoint or watchpoint show the trace page: the "
      "control processor's line (B, S and its three top stack words), the active pattern C, P "
      "and the instruction at P, then a line for every active elemental processor (its number, "
      "N, B, S and its three top stack words). After 19 processor lines it pauses with "
      "\"Press <ESC> to stop. Any key to continue .\": at a terminal that is one key; when the "
      "input is a pipe or a file it is one input line. Here the sum example stops at a "
      "breakpoint in its first round, on 16 processors:");
  // This text is a real run, made anew at each build. The sentences above it that mention 16
  // processors and the first round are fixed, so a change to the sum example or to the breakpoint
  // needs them checked.
  const std::string trace = Session(examples, "sum", "BREAK :97\nINPUT sum.txt\nGO\nQUIT\n");
  // The page starts at the first prompt. If there is none, min gives the end of the text and an
  // empty block, where substr would throw on npos.
  out += Verbatim(trace.substr(std::min(trace.find("CONTROL|"), trace.size())));  // no banner
  out += Section("FILES");
  // The entries of this section are roff already and do not pass through Escaped, because they set
  // their own fonts. Any backslash, dash or leading point added here must be escaped by hand.
  out += ".TP\n\\fINAME\\fB.eje\\fR\nA code file: the words of a program, as LOAD, SAVE and the "
         "command line read and write them; see \\fBpram-eje\\fR(5).\n";
  out += ".TP\n\\fINAME\\fB.map\\fR\nThe source map beside a code file (lines and labels), read "
         "with it, written by pram-asm and pramc; see \\fBpram-map\\fR(5).\n";
  out += ".TP\n\\fIdata files\\fR\nIntegers for READINT, named by INPUT, separated by blanks and "
         "line ends.\n";
  out += ".TP\n\\fBshare/pram/examples\\fR\nUnder the prefix pram was installed to "
         "(/usr/local by default, /usr from the Debian package): the example programs (.pasm, "
         ".pal, .eje, .map), their data (.txt) and the sweep/ folder of pram-lab's data files.\n";
  out += ".TP\n\\fBshare/doc/pram\\fR\nThe README, the change log and the references of the "
         "instructions, PAL and the map format.\n";
  out += Section("EXIT STATUS");
  out += Paragraph("0 after QUIT or the end of the input; 2 after a mistake on the command line.");
  out += Section("EXAMPLE");
  // The figures in brackets are typed in, while COMPLEX prints its own in the session below; the
  // two have to agree.
  out += Paragraph(
      "The parallel sum of 32 numbers, in the examples' folder (see FILES): INPUT names its data, GO runs "
      "it, COMPLEX shows its figures (16 processors, 31 additions, 5 parallel steps).");
  // A second session, separate from the trace above, so it starts without that one's breakpoint.
  // Here the banner is kept, as the reader would see it after the shell's command.
  out += Verbatim("$ pram sum\n" +
                  Session(examples, "sum", "INPUT sum.txt\nGO\nCOMPLEX\nQUIT\n"));
  out += SeeAlso("pram");
  return out;
}

// A note of the help that begins "Exit status: " is the page's EXIT STATUS
// section, joined into one paragraph.
std::string ExitStatusNote(HelpParts& usage) {
  // Takes the first such note out of usage and returns its text, or an empty string when there is
  // none. Since the note is removed, Notes will not print it a second time.
  for (auto note = usage.notes.begin(); note != usage.notes.end(); ++note) {
    if (!note->starts_with("Exit status: ")) continue;
    // 13 is the length of "Exit status: " with its blank.
    std::string text = note->substr(13);
    for (char& c : text) c = c == '\n' ? ' ' : c;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // The text was copied above, so the note can go. Erasing ends the use of the iterator, which
    // is why the function returns without going round the loop again.
    usage.notes.erase(note);
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
  }
  return "";
}

// An empty exit_status asks for the one in the help text, as pram-lab's page does; a given one is
// used as it stands. more is plain text and is escaped, while sections must be finished roff.
std::string ToolPage(std::string_view name, std::string_view summary, std::string_view help,
                     std::string_view more, std::string exit_status, const std::string& sections = "") {
  HelpParts usage = ParseHelp(help);
  // This must come before Notes is called below, because it takes the exit status note out of
  // usage.
  if (exit_status.empty()) exit_status = ExitStatusNote(usage);
  std::string out = Header(name, 1, false);
  out += NameSection(name, summary);
  out += Synopsis(usage);
  out += Section("DESCRIPTION") + Description(usage);
  if (!more.empty()) out += Paragraph(more);
  out += Options(usage, "OPTIONS") + Notes(usage);
  if (!exit_status.empty()) out += Section("EXIT STATUS") + Paragraph(exit_status);
  out += sections;
  out += SeeAlso(name);
  return out;
}


// Read as binary, so the bytes arrive unchanged. A file that cannot be opened reads as empty text;
// for CHANGELOG.md that means no heading is found and PagesDate returns none.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DocumentPage(std::string_view name, int section, std::string_view summary,
                         const fs::path& document) {
  // The document is read before the header is made, because whether it holds a table decides the
  // page's first line.
  const std::string markdown = ReadText(document);
  std::string out = Header(name, section, NeedsTables(markdown));
  out += NameSection(name, summary);
  // FromMarkdown drops the document's title, whose place the NAME section takes.
  const std::string body = FromMarkdown(markdown);
  // A document that starts with text gets a DESCRIPTION heading for it.
  if (!body.starts_with(".SH")) out += Section("DESCRIPTION");
  out += body;
  out += SeeAlso(name);
  return out;
}

// Declared ahead because ManualPages calls it; the definition is in the second unnamed namespace
// below, which is the same namespace.
std::vector<Page> Pages(const std::string& source_dir);

}  // namespace


// Calls must not overlap: the date is kept in a variable of the file, and the sessions change the
// current folder of the process.
std::vector<Page> ManualPages(const std::string& source_dir, const std::string& date) {
  // Set before Pages, since each page's Header reads it.
  release_date = date;
  std::vector<Page> pages = Pages(source_dir);
  // Tidied runs last, on whole pages, because a heading and the paragraph after it often come from
  // different helpers and meet only here.
  for (Page& page : pages) page.text = Tidied(page.text);
  return pages;
}

// Finds none when the file is missing or has no dated heading for the version; the main program
// then stops before it writes a page.
std::optional<std::string> PagesDate(const std::string& source_dir) {
  return ReleaseDate(ReadText(fs::path(source_dir) / "CHANGELOG.md"), ReleaseVersion());
}

namespace {

std::vector<Page> Pages(const std::string& source_dir) {
  const fs::path docs = fs::path(source_dir) / "docs";
  // The section stands three times for a page: in the file name, in the Page and in its header.
  // ToolPage fixes it at 1, and for the documents all three must be changed together.
  return {
      {"pram.1", 1, SimulatorPage(source_dir)},
      {"pram-asm.1", 1,
       ToolPage("pram-asm", "assemble a PRAM source file into a code file", AssemblerUsage(),
                "Errors are reported as file:line:column: error: message, all of them at once; "
                "no code file is written then.",
                "0 when the code was written; 1 on an error in the source or a file; 2 on a "
                "mistake in the arguments.")},
      {"pramc.1", 1,
       ToolPage("pramc", "compile a PAL program into a PRAM code file", pal::CompilerUsage(),
                "The language is described in pram-pal(7).",
                "0 when the code was written; 1 on an error in the program or a file; 2 on a "
                "mistake in the arguments.")},
      {"pram-lab.1", 1,
       ToolPage("pram-lab", "run a PRAM program over many data files, fit, plot and grade",
                LabUsage(),
                "Each data file is one run on a fresh machine, with no console; the runs go on "
                "all cores and the rows come out in the order the files were given. n is the "
                "first integer of each data file (--n name takes the first number in the file's "
                "name instead). The README, in share/doc/pram, walks through a sweep of the sum "
                "example, its fits, its plot and a grading.",
                "", LabPageSections(source_dir))},
      {"pram-eje.5", 5, DocumentPage("pram-eje", 5, "the code file of pram", docs / "code-file.md")},
      {"pram-map.5", 5,
       DocumentPage("pram-map", 5, "the source map beside a pram code file", docs / "source-map.md")},
      {"pram-pal.7", 7, DocumentPage("pram-pal", 7, "PAL, the language of pramc", docs / "pal.md")},
  };
}

}  // namespace

}  // namespace pram::manual
