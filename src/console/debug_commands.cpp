// The debugger's commands: BREAK and UNBREAK, WATCH and UNWATCH, STRICT,
// SOURCE, WHERE and LIST. Their state lives in session.debugger.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/command_groups.h"
#include "machine/instruction_table.h"
#include "platform/code_page_text.h"
#include "platform/host_files.h"
#include "tools/listing.h"
#include "format/number_syntax.h"
#include "format/text_lines.h"
#include "tools/text.h"

namespace pram {

namespace {

// Also sets how near a stopping step must lie to share the listing: ShowWhere allows twice this
// many lines between the two.
constexpr int32_t kWhereContext = 2;  // source lines shown above and below P's

// Plain ASCII ranges, so the answer depends neither on the locale nor on the sign of char.
bool IsLabelStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsLabelChar(char c) { return IsLabelStart(c) || (c >= '0' && c <= '9'); }

bool IsLabel(std::string_view text) {
  // The empty test has to come first, because front() on an empty view is undefined. "a1" and "_x"
  // pass; "1a" does not.
  if (text.empty() || !IsLabelStart(text.front())) return false;
  for (const char c : text) {
    if (!IsLabelChar(c)) return false;
  }
  return true;
}

// The mnemonic of the instruction at address, or UNKNOWN.
std::string_view MnemonicAt(const Machine& m, Word address) {
  // The word may be data or lie outside the code, so it must exist and be a valid opcode before it
  // is used to look up Info.
  const auto word = m.CodeAt(address);
  return word && ValidOpcodeWord(*word) ? Info(static_cast<int>(*word)).mnemonic : "UNKNOWN";
}

// "17: SIMPLEASSIGN at sum.pasm:41 (round+3)"
void WriteCodePlace(Session& session, Word address) {
  // Leaves the line open; each caller ends it with LineEnd, and may write its own words in front.
  session.terminal.WriteNumber(Signed(address), 0);
  session.terminal.Write(": ");
  session.terminal.Write(MnemonicAt(session.machine, address));
  const std::string place = session.debugger.Locate(address);
  if (!place.empty()) {
    session.terminal.Write(" at ");
    session.terminal.Write(place);
  }
}

void WriteError(Session& session, std::string_view text) {
  session.terminal.Write("Error. ");
  WriteLine(session, text);
}

// Where a breakpoint is to stand: an address, a label of a loaded map, or
// :line (the first instruction of that line, or of the next line that has
// one). Writes the message and gives nothing when there is no such place.
std::optional<Word> CodeAddress(Session& session, const Arguments& arguments) {
  // Both views come from the same argument: numbers are read from the upper-cased text, while
  // labels are looked up as typed, so their case counts.
  const std::string_view text = TrimBlanks(arguments.text);
  const std::string_view typed = TrimBlanks(arguments.typed);
  const SourceMap& map = session.debugger.source_map;
  std::optional<Word> address;
  // Numbers are tried first, so text that ParseNumber accepts is never looked up as a label.
  if (const auto number = ParseNumber(text)) {
    address = *number;
  } else if (text.starts_with(':')) {
    const auto line = ParseNumber(text.substr(1));
    if (!line || Signed(*line) <= 0) {
      WriteSyntaxError(session, arguments);
      return std::nullopt;
    }
    address = map.FindLine(Signed(*line));
    if (!address) {
      session.terminal.Write("Error. No instruction is known on line ");
      session.terminal.WriteNumber(Signed(*line), 0);
      WriteLine(session, " or after it.");
      return std::nullopt;
    }
  } else if (IsLabel(typed)) {
    address = map.FindLabel(typed);
    if (!address) {
      session.terminal.Write("Error. No label ");
      session.terminal.Write(typed);
      WriteLine(session, " is known.");
      return std::nullopt;
    }
  } else {
    WriteSyntaxError(session, arguments);
    return std::nullopt;
  }
  // Tested once for all three forms, so an address taken from the map must pass too. Callers can
  // hand the result to Breakpoints without a range test of their own.
  if (!Breakpoints::CanStandAt(*address)) {
    WriteError(session, "A breakpoint must lie in 0..8190.");
    return std::nullopt;
  }
  return address;
}

// "first" or "first, last", data addresses.
std::optional<std::pair<Word, Word>> DataRange(Session& session, const Arguments& arguments) {
  // Without a comma this is npos, and substr(0, npos) yields the whole text, so "5" becomes the
  // range 5..5. SplitAtComma would not do here, as it leaves the first part empty when there is no
  // comma.
  const std::size_t comma = arguments.text.find(',');
  const auto first = ParseNumber(arguments.text.substr(0, comma));
  const auto last = comma == std::string_view::npos ? first : ParseNumber(arguments.text.substr(comma + 1));
  if (!first || !last) {
    WriteSyntaxError(session, arguments);
    return std::nullopt;
  }
  // Both ends are checked before they are compared, so a pair with an end outside the memory gets
  // this message whatever its order.
  if (!Machine::InData(*first) || !Machine::InData(*last)) {
    WriteError(session, "Address out of Memory.");
    return std::nullopt;
  }
  // Equal ends pass as a range of one word; a reversed pair such as "9, 5" is refused, not
  // swapped.
  if (*last < *first) {
    WriteError(session, "The second number must be greater than First.");
    return std::nullopt;
  }
  return std::pair{*first, *last};
}

// Writes 5 and 9 as "5..9", and a range of one word as the single address.
void WriteRange(Session& session, std::pair<Word, Word> range) {
  session.terminal.WriteNumber(Signed(range.first), 0);
  if (range.second != range.first) {
    session.terminal.Write("..");
    session.terminal.WriteNumber(Signed(range.second), 0);
  }
}

// ON or OFF; nothing (after the syntax message) otherwise.
std::optional<bool> OnOff(Session& session, const Arguments& arguments) {
  // The text is already upper-cased, so "on" typed in small letters matches as well.
  const std::string_view word = TrimBlanks(arguments.text);
  if (word == "ON") return true;
  if (word == "OFF") return false;
  WriteSyntaxError(session, arguments);
  return std::nullopt;
}

// An empty result stands for a file that was not found or not read; ShowWhere reports it as
// unreadable. The lines are copied into strings because the bytes they are cut from are gone on
// return.
std::vector<std::string> SourceLines(const std::string& path) {
  std::vector<std::string> lines;
  const auto host = FindHostFile(path);
  std::string bytes;
  if (!host || ReadWholeFile(*host, bytes) != ReadStatus::Ok) return lines;
  for (const std::string_view line : TextLines(bytes)) lines.emplace_back(line);
  return lines;
}

}  // namespace

// The number is the address's position in the current list, counted from 1, so it is no lasting
// identity and can shift when other breakpoints go. An address that is not in the list gets the
// word without a number.
std::string BreakpointText(Session& session, Word address) {
  const std::vector<Word>& all = session.debugger.breakpoints.Addresses();
  const auto it = std::find(all.begin(), all.end(), address);
  std::string text = "breakpoint";
  if (it != all.end()) text += " " + std::to_string(it - all.begin() + 1);
  const std::string p = "P " + std::to_string(Signed(address));
  // NamedLine's text is preferred; Locate's serves only when that is empty.
  const std::string line = session.debugger.NamedLine(address).empty() ? session.debugger.Locate(address)
                                                                       : session.debugger.NamedLine(address);
  // Must come before the look at back(), which is undefined on an empty string.
  if (line.empty()) return text + " at " + p;
  // "sum.pasm:98 (test+78, P 124)"
  if (line.back() == ')') return text + " at " + line.substr(0, line.size() - 1) + ", " + p + ")";
  // With no closing parenthesis to extend, P gets a pair of its own: "sum.pasm:98" becomes
  // "sum.pasm:98 (P 124)".
  return text + " at " + line + " (" + p + ")";
}

void SetBreakpoint(Session& session, const Arguments& arguments) {
  Breakpoints& breakpoints = session.debugger.breakpoints;
  if (TrimBlanks(arguments.text).empty()) {
    if (breakpoints.Addresses().empty()) {
      WriteLine(session, "No breakpoints.");
      return;
    }
    WriteLine(session, "Breakpoints:");
    for (const Word address : breakpoints.Addresses()) {
      session.terminal.Write("  ");
      WriteCodePlace(session, address);
      session.terminal.LineEnd();
    }
    return;
  }
  // CodeAddress has already written its message when it gives nothing, so there is nothing to add
  // here.
  const auto address = CodeAddress(session, arguments);
  if (!address) return;
  // Add runs before anything is written, and its result picks the wording: false means the address
  // was there already.
  session.terminal.Write(breakpoints.Add(*address) ? "Breakpoint " : "Breakpoint already at ");
  WriteCodePlace(session, *address);
  session.terminal.LineEnd();
}

void RemoveBreakpoint(Session& session, const Arguments& arguments) {
  Breakpoints& breakpoints = session.debugger.breakpoints;
  // With no argument this clears the whole list, where SetBreakpoint would show it.
  if (TrimBlanks(arguments.text).empty()) {
    breakpoints.Clear();
    WriteLine(session, "No breakpoints.");
    return;
  }
  // The place is resolved anew with the map loaded now, so a label or ":line" removes the
  // breakpoint it set only while the map still gives the same address.
  const auto address = CodeAddress(session, arguments);
  if (!address) return;
  session.terminal.Write(breakpoints.Remove(*address) ? "Breakpoint removed: " : "No breakpoint at ");
  WriteCodePlace(session, *address);
  session.terminal.LineEnd();
}

void SetWatchpoint(Session& session, const Arguments& arguments) {
  Debugger& debugger = session.debugger;
  if (TrimBlanks(arguments.text).empty()) {
    const auto ranges = debugger.watchpoints.Ranges();
    if (ranges.empty()) {
      WriteLine(session, "No watchpoints.");
      return;
    }
    WriteLine(session, "Watchpoints:");
    for (const auto& range : ranges) {
      session.terminal.Write("  ");
      WriteRange(session, range);
      // Only a single word is shown with its value, read from data memory at this moment. The
      // index is not tested here; DataRange lets in only addresses inside the memory.
      if (range.first == range.second) {
        session.terminal.Write(" = ");
        session.terminal.WriteNumber(Signed(session.machine.data[range.first]), 0);
      }
      session.terminal.LineEnd();
    }
    return;
  }
  // Names must be sorted out before DataRange, which would answer one with the syntax message.
  if (NamesVariable(session, arguments)) {
    WatchVariable(session, arguments, true);
    return;
  }
  const auto range = DataRange(session, arguments);
  if (!range) return;
  debugger.watchpoints.Watch(range->first, range->second);
  // Each change to the watchpoints in these commands is followed by this call; a new command that
  // edits them has to make it too.
  debugger.WatchpointsChanged();
  session.terminal.Write("Watching ");
  WriteRange(session, *range);
  WriteLine(session, ".");
}

void RemoveWatchpoint(Session& session, const Arguments& arguments) {
  Debugger& debugger = session.debugger;
  if (TrimBlanks(arguments.text).empty()) {
    debugger.watchpoints.Clear();
    // Named watches are kept apart from the address ranges, so both are emptied before the
    // debugger is told once.
    debugger.named_watches.clear();
    debugger.WatchpointsChanged();
    WriteLine(session, "No watchpoints.");
    return;
  }
  if (NamesVariable(session, arguments)) {
    WatchVariable(session, arguments, false);
    return;
  }
  const auto range = DataRange(session, arguments);
  if (!range) return;
  // The result is kept so that the debugger is told of the change before the message is written.
  const bool removed = debugger.watchpoints.Unwatch(range->first, range->second);
  debugger.WatchpointsChanged();
  session.terminal.Write(removed ? "Not watching " : "Was not watching ");
  WriteRange(session, *range);
  WriteLine(session, ".");
}

void SetStrict(Session& session, const Arguments& arguments) {
  if (TrimBlanks(arguments.text).empty()) {
    WriteLine(session, session.debugger.StrictOn() ? "Strict checks are on." : "Strict checks are off.");
    return;
  }
  const auto on = OnOff(session, arguments);
  if (!on) return;
  // Goes through the debugger's own setter, unlike the source line switch below, which is a plain
  // field.
  session.debugger.SetStrict(*on);
  WriteLine(session, *on ? "Strict checks are on." : "Strict checks are off.");
}

void SetSourceLines(Session& session, const Arguments& arguments) {
  if (TrimBlanks(arguments.text).empty()) {
    WriteLine(session, session.debugger.source_lines ? "Source lines are on." : "Source lines are off.");
    return;
  }
  const auto on = OnOff(session, arguments);
  if (!on) return;
  // ShowWhere and ListAnnotated do not consult this switch; they show source lines whether it is
  // on or off.
  session.debugger.source_lines = *on;
  WriteLine(session, *on ? "Source lines are on." : "Source lines are off.");
}

// P's instruction and place, then its source line with two lines around it.
// After a check stopped the run (where a map names the variables), first
// the step that did it, and its line marked among the lines shown.
void ShowWhere(Session& session, const Arguments&) {
  const Machine& m = session.machine;
  // The step that stopped the run can lie at another address than P, so it is reported and located
  // separately.
  const auto cause = session.debugger.StopCause();
  std::optional<SourceLine> cause_line;
  if (cause) {
    session.terminal.Write("Stopped by ");
    WriteCodePlace(session, *cause);
    session.terminal.LineEnd();
    cause_line = session.debugger.source_map.LineAt(*cause);
  }
  session.terminal.Write("P = ");
  WriteCodePlace(session, m.p);
  session.terminal.LineEnd();
  const auto line = session.debugger.source_map.LineAt(m.p);
  if (!line) {
    // Locate may still name a place where no line is known; the line for P above has then told it,
    // and the message is left out.
    if (session.debugger.Locate(m.p).empty()) WriteLine(session, "No source map tells of this address.");
    return;
  }
  const std::vector<std::string> lines = SourceLines(*line->file);
  if (lines.empty()) {
    session.terminal.Write("The source ");
    session.terminal.Write(*line->file);
    WriteLine(session, " cannot be read.");
    return;
  }
  int32_t from = line->line, to = line->line;
  int32_t marked = 0;  // the line of the step that stopped the run, when in the same file and near
  if (cause_line && *cause_line->file == *line->file && std::abs(cause_line->line - line->line) <= 2 * kWhereContext) {
    marked = cause_line->line;
    from = std::min(from, marked);
    to = std::max(to, marked);
  }
  const int32_t first = std::max<int32_t>(1, from - kWhereContext);
  const int32_t last = std::min<int32_t>(static_cast<int32_t>(lines.size()), to + kWhereContext);
  for (int32_t n = first; n <= last; ++n) {
    // P's mark wins when both fall on one line. An unset marked is 0 and matches no line, since n
    // starts at 1.
    session.terminal.Write(n == line->line ? "=> " : n == marked ? "*> " : "   ");
    session.terminal.WriteNumber(n, 5);
    session.terminal.Write("  ");
    // The source is UTF-8 and the console writes code page 437.
    session.terminal.Write(CodePageFromUtf8(lines[static_cast<std::size_t>(n - 1)]));
    session.terminal.LineEnd();
  }
}

// As PROGRAM lists, with each label on a line before its instruction and
// the source line after it.
void ListAnnotated(Session& session, const Arguments& arguments) {
  const auto [address_text, count_text] = SplitAtComma(arguments.text);
  const auto address = ParseNumber(address_text);
  const auto count = ParseNumber(count_text);
  if (!address || !count) {
    WriteSyntaxError(session, arguments);
    return;
  }
  const Debugger& debugger = session.debugger;
  Word start = Unsigned16(*address);
  // With a map, an address inside an instruction starts the listing at the
  // instruction's first word.
  if (const auto begins = debugger.source_map.InstructionStartBefore(start); begins && *begins != start) {
    const Word word = session.machine.code[*begins];
    // The length comes from the word now in code memory, not from the map. An instruction of 3
    // words at 10 covers 10 to 12: a start of 12 moves back to 10, since 13 > 12, while 13 stays
    // as it is.
    if (ValidOpcodeWord(word) && *begins + static_cast<Word>(Info(static_cast<int>(word)).length) > start) {
      session.terminal.Write("Address ");
      session.terminal.WriteNumber(Signed(start), 0);
      session.terminal.Write(" is inside the instruction at ");
      session.terminal.WriteNumber(Signed(*begins), 0);
      WriteLine(session, "; listing from there.");
      start = *begins;
    }
  }
  ListingNotes notes;
  notes.label = [&](Word a) {
    const auto label = debugger.source_map.LabelBefore(a);
    // LabelBefore can also give an earlier label with a distance, so only offset 0 counts. With a
    // label at 20, address 20 gets its name and address 22 gets an empty string.
    return label && label->offset == 0 ? std::string(label->name) : std::string();
  };
  notes.note = [&](Word a) {
    const auto line = debugger.source_map.LineAt(a);
    if (!line) return std::string();
    // Gives the short file name and the line, as in "sum.pasm:41".
    return std::string(SourceMap::ShortName(*line->file)) + ":" + std::to_string(line->line);
  };
  ListProgram(session.terminal, session.machine.code, start, Unsigned16(*count), &notes);
}

}  // namespace pram
