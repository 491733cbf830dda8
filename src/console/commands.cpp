// The prompt and the command table. A line that is a number is the bare
// number command; otherwise the first keyword the line begins with, in the
// table's order, chooses the command; anything else lists the commands.
#include "console/commands.h"

#include "console/command_groups.h"
#include "platform/interrupt.h"
#include "format/number_syntax.h"
#include "tools/text.h"

namespace pram {

namespace {

// The number after each keyword is the column, counted from 1, where its arguments begin; 0 means
// the command gets none. LOAD has 6, so "LOAD 0, SUM" yields "0, SUM"; IMP has 4, so its text
// still begins with the blank after the keyword. ExecuteCommand takes the first keyword the line
// starts with, so an entry whose keyword begins with an earlier one, such as GOTO after GO, could
// not be reached. The Edits value decides what happens to the run history around the command.
constexpr Command kCommands[] = {
    {"ACTIVE", 0, ShowActive, "", "list the active elemental processors",
     "ACTIVE\n  Lists the numbers of the active processors: [ 0 2 5 ].\n"},
    {"IMP", 4, ChooseProcessor, "IMP Number.", "choose the processor the prompt names and REC edits",
     "IMP number\nIMP CONTROL\n  Names elemental processor number (or the control processor) in the prompt;\n"
     "  REC B and REC S edit its registers, MEM shows words in its width.\n"},
    {"CONTROL", 0, ShowControlDisplay, "", "show the control processor, the active set and the instruction at P",
     "CONTROL\n  The control processor's line, the active pattern, P and the instruction at P.\n"},
    {"ASS", 5, AssembleLines, "ASS Address.", "type instructions in mnemonic form into code memory",
     "ASS address\n  Prompts with each address; type an instruction (CONSTANT 5), an empty line ends.\n"
     "  HELP mnemonic tells an instruction's operands.\n", Edits::Machine},
    {"SAVE", 6, SaveProgram, "SAVE Address, Address, FileName.", "save code words to a file (appends when it exists)",
     "SAVE first, last, name\n  Writes code words first to last to name (.eje added when it has no point);\n"
     "  an existing file is appended to.\n"},
    {"INPUT", 7, ChooseInput, "", "read the program's integers (READINT) from a file, or the keyboard",
     "INPUT name\nINPUT\n  READINT reads from the file name from its start; INPUT alone: from the keyboard.\n", Edits::Input},
    {"LOAD", 6, LoadProgram, "LOAD Address, FileName.", "load a code file at an address",
     "LOAD address, name\n  Loads name (.eje added when it has no point) from address on, with its map\n"
     "  (name.map) when one is there.\n", Edits::Machine},
    {"REC", 5, EditRegister, "REC [b][c][p][s].", "edit B, the active set C, P or S",
     "REC B\nREC C\nREC P\nREC S\n  Shows the register of the processor IMP chose (C: the active pattern) and\n"
     "  asks for a new value; an empty answer keeps it.\n", Edits::Machine},
    {"GO", 0, Go, "", "run until ENDPROG, an error, a breakpoint or a watchpoint",
     "GO\n  Runs from P. Ctrl-C stops the run at the next step.\n"},
    {"FILL", 6, FillMemory, "FILL Address.", "edit data memory word by word",
     "FILL address\n  Shows each word from address on and asks for its new value (-32768..65535);\n"
     "  an empty answer ends.\n", Edits::Machine},
    {"TIME", 0, EditTime, "", "show and set the step counter T", "TIME\n  Shows T and asks for a new value.\n", Edits::Machine},
    {"TRACE", 0, Trace, "", "execute one step and show the trace page",
     "TRACE\n  One step, then the trace page: the control processor, the active set, P and\n"
     "  the instruction at P, and every active processor.\n"},
    {"INI", 0, Initialize, "", "reset the machine (code and data memory stay)",
     "INI\n  P, T, the active set and the control processor's registers back to the start;\n"
     "  READINT reads the keyboard again. COMPLEX keeps the last run's figures.\n", Edits::Input},
    {"PROGRAM", 8, ListCode, "PROGRAM Address, HowManyInstructions.", "list instructions from an address",
     "PROGRAM address, count\n  Lists count instructions from address, each with its words.\n"},
    {"MEM", 5, ShowMemory, "MEM Address, Address.", "list data memory words",
     "MEM first, last\nMEM variable\nMEM variable @ processor\n"
     "  Lists data words first to last, five a line. MEM variable (with a map from\n"
     "  pramc): the words of a designator as PRINT takes it, under its name; with\n"
     "  @ processor, that processor's copy only.\n"},
    {"QUIT", 0, Quit, "", "leave the simulator (so does the end of input)", "QUIT\n  Leaves at once.\n"},
    {"MAKE", 0, Make, "", "carry out the instruction at P as a whole (a call runs to its return)",
     "MAKE\n  A jump, DO, NOTDO, GOIFZERO, PROCEDURE, ENDPROC or PROGRAM: one step. Any other\n"
     "  instruction: a run to the instruction after it, so a call runs to its return\n"
     "  (a breakpoint in the procedure stops it). Then the trace page.\n"},
    {"UNTIL", 7, Until, "UNTIL Address.", "run until P reaches an address, then show the trace page",
     "UNTIL address\n  Runs until P equals address before a step; the instruction there is not run.\n"},
    {"COMPLEX", 0, ShowComplexity, "", "MaxProcessor, Seq Time and Par Time of the last run",
     "COMPLEX\n  MaxProcessor: the most processors a PATTERN or NESTEDPATTERN made active.\n"
     "  Seq Time: the assignments (ASSIGN, SIMPLEASSIGN) one processor would make.\n"
     "  Par Time: the assignment steps. Nothing else is counted; ACTIVE switches counting.\n"},
    // Keywords added to the nineteen above: compared after them, and none
    // begins with one of them.
    {"HELP", 6, ShowHelp, "HELP [Command | Mnemonic].", "list the commands, or tell one command or instruction",
     "HELP\nHELP command\nHELP mnemonic\n  Lists every command; with a word, one command's forms and meaning, or an\n"
     "  instruction's operands, stack effect, who runs it, how P moves and whether\n"
     "  COMPLEX counts it.\n"},
    {"BREAK", 7, SetBreakpoint, "BREAK [Address | Label | :Line].", "set a breakpoint, or list them",
     "BREAK\nBREAK address\nBREAK label\nBREAK :line\n"
     "  Sets a breakpoint: a GO, UNTIL or MAKE run stops before the instruction there\n"
     "  and shows the trace page (not on its first step, so GO goes on from one),\n"
     "  after a line that says which: Breakpoint 2 at rank.pal:19 (P 214)., the\n"
     "  second in BREAK's list. A label or :line needs the program's map\n"
     "  (NAME.map, written by pram-asm and by pramc). BREAK alone lists them.\n"},
    {"UNBREAK", 9, RemoveBreakpoint, "UNBREAK [Address | Label | :Line].", "remove a breakpoint, or all of them",
     "UNBREAK address\nUNBREAK label\nUNBREAK :line\nUNBREAK\n  Removes that breakpoint; alone, every breakpoint.\n"},
    {"WATCH", 7, SetWatchpoint, "WATCH [Address[, Address]].", "watch data words, or list the watched ones",
     "WATCH first\nWATCH first, last\nWATCH\n"
     "  A run stops after a step that changes a watched word and tells the change\n"
     "  and who wrote it (Watch 120: 5 -> 31 by processors 3 7 31.), then the trace\n"
     "  page; TRACE tells it too. A write of the same value is no change.\n"
     "  WATCH variable (with a map from pramc): the words of a designator as\n"
     "  PRINT takes it (c[k + 1] too), on every processor when it is private, on\n"
     "  one with WATCH variable @ processor; the report names it and the line\n"
     "  that wrote: Watch c[15] (word 50): 0 -> 100 by processors 15 16 at\n"
     "  merge.pal:24. WATCH alone lists the watched words.\n"},
    {"UNWATCH", 9, RemoveWatchpoint, "UNWATCH [Address[, Address]].", "stop watching data words, or all of them",
     "UNWATCH first\nUNWATCH first, last\nUNWATCH variable\nUNWATCH variable @ processor\nUNWATCH\n"
     "  Stops watching those words (or the variable's, as WATCH variable chose\n"
     "  them); alone, every word.\n"},
    {"STRICT", 8, SetStrict, "STRICT [ON | OFF].", "stop a run at faults the machine lets pass",
     "STRICT ON\nSTRICT OFF\n  On, a run stops with a message after a step in which an elemental\n"
     "  processor's S leaves the stack PROGRAM gave it, READINT reads past the end\n"
     "  of its data, or a data instruction runs on the control processor while a\n"
     "  saved set on the control stack holds processors (a COPYTOPS that kept\n"
     "  nobody, with no GOIFZERO after it). Off (the start) is the machine as it is.\n"},
    {"SOURCE", 8, SetSourceLines, "SOURCE [ON | OFF].", "add the source line after every trace page",
     "SOURCE ON\nSOURCE OFF\n  On, every trace page is followed by one line: at sum.pasm:41 (round+3):\n"
     "  SIMPLEASSIGN. After a check stopped a run (with a map from pramc), a line\n"
     "  before it names the step that did it: by merge.pal:24 (P 214): SIMPLEASSIGN.\n"
     "  Off is the start.\n"},
    {"WHERE", 0, ShowWhere, "", "show P's source line with two lines around it, and its label",
     "WHERE\n  The instruction at P, its place (file:line and label+offset) and the source\n"
     "  lines around it, from the program's map. After a breach, a watch or a strict\n"
     "  check stopped a run (with a map from pramc), first the step that did it,\n"
     "  and its line marked *> among the lines shown.\n"},
    {"LIST", 6, ListAnnotated, "LIST Address, HowManyInstructions.", "list instructions with their labels and source lines",
     "LIST address, count\n  Lists as PROGRAM does, with each label before its instruction and the\n"
     "  source line after it. With a map, an address inside an instruction says so\n"
     "  and the listing starts at the instruction's first word.\n"},
    {"MODEL", 7, ChooseModel, "MODEL [EREW | CREW | COMMON | OFF] [COUNT].",
     "check the runs against an access model (EREW, CREW, COMMON)",
     "MODEL\nMODEL EREW | CREW | COMMON | OFF\nMODEL EREW | CREW | COMMON COUNT\n"
     "MODEL ARBITRARY [seed]\n"
     "  Checks every step in which elemental processors run: EREW, no word read by\n"
     "  two processors and none written by two; CREW, none written by two; COMMON,\n"
     "  two that write one word write the same value. A breach stops the run after\n"
     "  the step and names the first one; with COUNT breaches are only counted\n"
     "  (STATS shows them). ARBITRARY checks nothing: a word two processors wrote\n"
     "  in one step with different values keeps the value of one writer drawn at\n"
     "  random, as an arbitrary CRCW machine may (the seed, 1 if not given, makes\n"
     "  the same draws again). OFF: the machine as it is, priority CRCW (the higher\n"
     "  processor's value stays). MODEL alone shows the model in force.\n"},
    {"PROFILE", 9, ShowProfile, "PROFILE [Name.svg | Name.csv].",
     "chart the active processors of the counted steps, with Brent's bound",
     "PROFILE\nPROFILE name.svg\nPROFILE name.csv\n"
     "  The processors of each step COMPLEX counts since PROGRAM as a bar chart,\n"
     "  COMPLEX's figures, Seq/Par and the utilisation Seq/(Par x MaxProcessor),\n"
     "  and for p = 1, 2, 4, 8, 16, 32 the time sum(ceil(active/p)) beside Brent's\n"
     "  bound Seq/p + Par, the speedup and the efficiency. name.svg: the same as a\n"
     "  picture; name.csv: step, P and active processors per recorded step.\n"},
    {"STATS", 7, ShowStatistics, "STATS [ON | OFF].", "summary of the run since PROGRAM",
     "STATS\nSTATS ON\nSTATS OFF\n"
     "  Steps executed, per instruction class, the five most frequent instructions,\n"
     "  the stacks' peak depths and the access-model breaches counted. The stacks'\n"
     "  peaks are measured in runs that are checked step by step: with STATS ON (a\n"
     "  slower run) or a MODEL.\n"},
    {"PRINT", 7, PrintVariable, "PRINT Variable [@ Processor].",
     "show a variable by name, on every processor when it is private",
     "PRINT variable\nPRINT variable @ processor\n"
     "  With a map from pramc: the value of a variable in the program's terms. The\n"
     "  variable is a name with selectors: x, a[3], a[i], a[2..9], p.x, m[2][5];\n"
     "  an index may be an expression of numbers and variables, read now, with\n"
     "  + - * div mod and parentheses: x[p + 1], a[n - 1], a[(lo + hi) div 2].\n"
     "  Constants may stand in it too; a constant's name alone tells its value.\n"
     "  Names are those in scope at P, in any case of letters.\n"
     "    m = 735   found = true   a[0..3] = 3 1 4 1   p = (x: 1, y: 2)   s = {1, 3}\n"
     "  A private variable (or one chosen through a private index) is shown on\n"
     "  every active processor, neighbours with the same value in one group:\n"
     "    lo: 0-7 = 0, 8 = 3, 9-15 = 5\n"
     "  @ processor shows that processor only.\n"},
    {"BACK", 6, GoBack, "BACK [Steps | GO].", "go back one step, n steps, or to the last breakpoint or watched change",
     "BACK\nBACK n\nBACK GO\n"
     "  Goes back one step (or n) of the runs since the last edit, to the state the\n"
     "  machine had then, says Back to T 4101. and shows the trace page. BACK GO\n"
     "  goes back to the last step at which a breakpoint would have stopped a run\n"
     "  or a watched word changed (with none, to the start), and says which:\n"
     "  Back to T 4101: breakpoint 2 at rank.pal:19 (P 214). or Back to T 521:\n"
     "  c[5] (word 24) changed, 563 -> 5, at merge.pal:37. GO, TRACE, MAKE and\n"
     "  UNTIL run on from there; what the program read is read again from what was\n"
     "  typed. An edit (REC, FILL, ASS, LOAD, INPUT, TIME, INI) starts the history.\n"
     "  pram --history-mb N gives the history N MiB (256 at start, or a quarter of\n"
     "  the memory pram may use when that is less; 0 turns it off). Should memory\n"
     "  run short, the history keeps less, and says so.\n",
     Edits::None, false},
    {"HISTORY", 9, ShowWordHistory, "HISTORY Address [Count].", "list the last writes of a data word",
     "HISTORY address\nHISTORY address n\nHISTORY variable\nHISTORY variable @ processor\n"
     "HISTORY variable n\n"
     "  The last n (10) steps since the last edit that wrote the word, newest\n"
     "  first: T after the step, P, the source place, the writers and the change\n"
     "  (T 4102  P 214  merge.pal:24  processors 15 16  0 -> 100). With a map from\n"
     "  pramc the word may be a variable of one word as PRINT takes it (c[k + 1]);\n"
     "  a private one on the processor @ names. The lines come as the search finds\n"
     "  them; at the count, the writes it saw beyond are told: 37 more since T 1200.\n",
     Edits::None, false},
};

// Written by hand and not built from kCommands: it names the bare number and the nineteen commands
// up to COMPLEX, in an order of its own. HELP and the entries after it are not in it, and adding
// an entry to the table changes nothing here.
constexpr std::string_view kCommandList[] = {
    "Commands:",
    "<NUMBER> | ACTIVE | LOAD | CONTROL | ASS | MAKE | IMP | INI | GO | ",
    "UNTIL | FILL | MEM | PROGRAM | REC | QUIT | SAVE | TIME | TRACE |",
    "INPUT | COMPLEX ",
};

// The answer to a line that is neither a number nor begins with a keyword; ExecuteCommand comes
// here last.
void WriteCommandList(Session& session) {
  for (const std::string_view line : kCommandList) WriteLine(session, line);
}

// Shows which processor IMP chose and the step counter, both read from the machine anew each time,
// so a command that changes either shows its effect at the next prompt. With processor 5 chosen
// and T at 12 the prompt is "P5|T12>"; with the control processor it is "CONTROL|T12>".
void WritePrompt(Session& session) {
  Terminal& out = session.terminal;
  const Machine& m = session.machine;
  // kControl shares the field with the elemental processors' numbers, so it has to be tested
  // before the value is written as a number.
  if (m.shown_processor == kControl) {
    out.Write("CONTROL|T");
  } else {
    out.Write("P");
    out.WriteNumber(m.shown_processor, 0);
    out.Write("|T");
  }
  out.WriteCount(m.t);
  out.Write(">");
}

// Gives the rest of a line from a column counted from 1. Column 6 of "LOAD 0, SUM" is index 5,
// which gives "0, SUM"; for "LOAD" alone, 5 is not below the size 4 and the result is empty.
// Without that test substr would throw for a start beyond the end. The result is a view into the
// caller's string and is good only as long as that string lives.
std::string_view From(std::string_view line, std::size_t column) {
  return column - 1 < line.size() ? line.substr(column - 1) : std::string_view();
}

}  // namespace

// The span points at the static table itself, so it and the entries stay valid for the whole run
// of the program, in the order ExecuteCommand compares them.
std::span<const Command> CommandTable() { return kCommands; }

std::span<const std::string_view> CommandListLines() { return kCommandList; }

// Needs arguments.command to be set, which ExecuteCommand does before it runs a command. The form
// comes from the table, so a bad LOAD line is answered with "Error. The syntax is : LOAD Address,
// FileName."; for an entry whose syntax is empty only the words before it appear.
void WriteSyntaxError(Session& session, const Arguments& arguments) {
  session.terminal.Write("Error. The syntax is : ");
  WriteLine(session, arguments.command->syntax);
}

// The message comes without a line end of its own, since LineEnd adds one; text written to the
// terminal just before, as in WriteSyntaxError, becomes the start of the same line.
void WriteLine(Session& session, std::string_view message) {
  session.terminal.Write(message);
  session.terminal.LineEnd();
}

// Hands back the whole answer, for callers that must tell an empty line from one that is no
// number.
std::string ReadValueLine(Session& session) { return ReadUpperLine(session.terminal); }

// Nothing when ParseNumber finds no number in the answer. The line itself is lost then, so a
// command that treats an empty answer in a special way has to use ReadValueLine and parse the text
// itself.
std::optional<Word> ReadValue(Session& session) { return ParseNumber(ReadValueLine(session)); }

// Splits at the first comma only and keeps blanks: "0, 99, OUT" gives "0" and " 99, OUT", and
// splitting the second part again gives " 99" and " OUT". Without a comma the whole text is the
// second part and the first is empty, so "7" and ",7" give the same pair. Both parts are views
// into the text passed in.
std::pair<std::string_view, std::string_view> SplitAtComma(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return {std::string_view(), text};
  return {text.substr(0, comma), text.substr(comma + 1)};
}

// One turn of the prompt: reads a line that is not empty and carries out at most one command. Its
// caller has to repeat it and look at session.quit, which this function sets itself only at the
// end of input; it can also return with nothing done and quit unchanged, when a termination signal
// or an output error is found.
void ExecuteCommand(Session& session) {
  // Set at each turn, so the prompt does not appear in an attribute that an earlier command left
  // behind.
  session.terminal.SetAttribute(Attribute::Normal);
  std::string typed;
  do {
    ClearInterrupt();  // Ctrl-C at the prompt only drops the line typed
    WritePrompt(session);
    const auto line = session.terminal.ReadLine(LineKind::Command);
    // No value means the end of input, not an empty line. The line end closes the line the prompt
    // stands on, so whatever is written next starts on a fresh one.
    if (!line) {
      session.terminal.LineEnd();
      session.quit = true;
      return;
    }
    // Kept outside the loop, because the condition of a do loop cannot see variables declared in
    // its body, and because the arguments are later cut from this string.
    typed = *line;
    // A termination signal, or an output that refuses writes: no command
    // more (the console ends after this turn).
    if (TerminationRequested() || session.terminal.OutputError() != 0) return;
  } while (typed.empty());
  // Keywords are compared in upper case, while the line as typed is kept beside it for arguments
  // whose case matters, such as file names on a host that tells Sum from SUM.
  const std::string line = UpperCase(typed);

  // The whole line has to parse as a number here. Whether such a processor exists is not checked
  // at this point; the number is handed on as it is.
  if (const auto number = ParseNumber(line)) {
    ShowNumberedProcessor(session, Unsigned16(*number));
    return;
  }
  for (const Command& command : kCommands) {
    // Only the beginning is compared, and no blank is required after the keyword: "GOAL" runs GO,
    // and "MEMORY" runs MEM with "RY" as its text, since MEM's arguments start at column 5.
    if (!line.starts_with(command.keyword)) continue;
    Arguments arguments;
    arguments.command = &command;
    // For a column of 0 both texts keep their initial values, so anything typed after such a
    // keyword does not reach the command.
    if (command.column > 0) {
      // One column serves both strings, which holds only while UpperCase leaves every character at
      // its place. For "LOAD 0, Sum" text is "0, SUM" and typed is "0, Sum".
      arguments.text = From(line, command.column);
      arguments.typed = From(typed, command.column);
    }
    // The history of the runs begins anew at an edit that changed the
    // machine; INPUT and INI give READINT new input, so what the runs read
    // before is not read again.
    switch (command.edits) {
      // The history is not told of these commands, so the steps recorded by earlier runs stay
      // there for BACK and HISTORY.
      case Edits::None: command.run(session, arguments); break;
      case Edits::Machine:
        // Has to come before the command runs, while the machine is still in its old state, and
        // AfterEdit has to follow it. A command returns no result, so both calls are made even
        // when the user gave only empty answers and nothing was changed.
        session.history.BeforeEdit();
        command.run(session, arguments);
        session.history.AfterEdit(std::string(command.keyword));
        break;
      case Edits::Input:
        command.run(session, arguments);
        // Done after the command and without a condition, unlike the pair of calls around a
        // machine edit. The recorded input is dropped together with the steps that read it;
        // keeping either one alone would let a later replay feed the runs numbers that do not
        // belong to them.
        session.history.input.Clear();
        session.history.Restart(std::string(command.keyword));
        break;
    }
    // The first match ends the search, so one line runs one command and the list below is not
    // shown after it.
    return;
  }
  WriteCommandList(session);
}

}  // namespace pram
