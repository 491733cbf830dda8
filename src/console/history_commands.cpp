// BACK and HISTORY: the console's side of going back. The history itself
// and its searches live below (machine/history, debug/history_search);
// here the commands are parsed, the replays kept off the screen, and the
// pages shown.
#include <span>
#include <string>

#include "console/command_groups.h"
#include "debug/designators.h"
#include "debug/history_search.h"
#include "format/number_syntax.h"
#include "platform/interrupt.h"
#include "tools/text.h"

namespace pram {

namespace {

constexpr std::size_t kHistoryWrites = 10;  // HISTORY's writes when no count is given

// "No earlier step: the history starts at the FILL at T 300."
void WriteNoEarlierStep(Session& session) {
  const History& history = session.history;
  Terminal& out = session.terminal;
  if (!history.On()) {
    WriteLine(session, "No earlier step: the history is off (pram --history-mb 0).");
    return;
  }
  out.Write("No earlier step: the history starts at ");
  if (!history.FirstWhat().empty()) {
    out.Write("the ");
    out.Write(history.FirstWhat());
    out.Write(" at ");
  }
  out.Write("T ");
  out.Write(std::to_string(history.FirstT()));
  WriteLine(session, ".");
}

// Replays write nothing: what the steps wrote the first time stays on the
// screen, and the page of the step reached follows. why: given, what a
// run would have stopped at there.
void GoBackTo(Session& session, uint64_t step, const StopReason* why = nullptr) {
  session.terminal.SetMuted(true);
  session.history.GoTo(step);
  session.terminal.SetMuted(false);
  session.terminal.Write("Back to T ");
  session.terminal.Write(std::to_string(session.machine.t));
  if (why != nullptr) {
    session.terminal.Write(": ");
    if (why->breakpoint) {
      session.terminal.Write(BreakpointText(session, session.machine.p));
    } else {
      // "c[15] (word 50) changed, 0 -> 100, at merge.pal:24"
      const Word at = session.machine.instruction_address;
      WriteNamed(session.terminal, session.debugger.WordName(why->word, at), "word", why->word, "word ");
      session.terminal.Write(" changed, ");
      session.terminal.WriteNumber(Signed(why->before), 0);
      session.terminal.Write(" -> ");
      session.terminal.WriteNumber(Signed(why->after), 0);
      if (const std::string line = session.debugger.NamedLine(at); !line.empty()) {
        session.terminal.Write(", at ");
        session.terminal.Write(line);
      }
    }
  }
  WriteLine(session, ".");
  session.ShowTracePage();
}

// After Ctrl-C in a search: says so (what was found before stands).
bool SearchInterrupted(Session& session) {
  if (!InterruptRequested()) return false;
  ClearInterrupt();
  WriteLine(session, "Search interrupted.");
  return true;
}

void BackToStop(Session& session) {
  History& history = session.history;
  if (!history.On() || history.Now() == history.First()) {
    WriteNoEarlierStep(session);
    return;
  }
  const Word stop_address = session.machine.stop_address;
  // Ctrl-C ends the search on a pipe too (after the span it is in).
  const InterruptsCaught caught;
  session.terminal.SetMuted(true);
  StopReason why;
  const auto found = LastStop(history, session.debugger.breakpoints.Flags(), session.debugger.watchpoints, &why);
  session.terminal.SetMuted(false);
  // Found in the span where Ctrl-C came: the search is over all the same.
  if (found) ClearInterrupt();
  if (!found && SearchInterrupted(session)) {
    session.terminal.SetMuted(true);
    history.GoToPresent(stop_address);
    session.terminal.SetMuted(false);
    ClearInterrupt();
    return;
  }
  if (!found) WriteLine(session, "No breakpoint or watched change on the way: back to the start of the history.");
  GoBackTo(session, found.value_or(history.First()), found ? &why : nullptr);
}

// "processors 15 16", "processor 3 and CONTROL", "CONTROL"
std::string Writers(uint64_t writers) {
  const uint64_t elemental = writers >> 1;
  if (elemental == 0) return "CONTROL";
  std::string text = (elemental & (elemental - 1)) != 0 ? "processors" : "processor";
  for (int k = 0; k < kElementalCount; ++k) {
    if ((elemental >> k) & 1) {
      text += ' ';  // appended apart: " " + std::to_string(k) makes GCC 12 warn falsely (-Wrestrict)
      text += std::to_string(k);
    }
  }
  if ((writers & 1) != 0) text += " and CONTROL";
  return text;
}

struct LookedAt {
  Word address = 0;
  std::string name;  // "120", "total (word 4)"
};

// The word HISTORY looks at: an address, or a variable's name where the
// map names the variables at P (it must be one word). Nothing after the
// line that says why.
std::optional<LookedAt> HistoryWord(Session& session, const Arguments& arguments, std::string_view typed) {
  if (NamesVariable(session, arguments)) {
    const auto designated = ResolveTyped(session, arguments, typed);
    if (!designated) return std::nullopt;
    const std::vector<NamedWord> words = designated->Words();
    if (words.size() != 1) {
      WriteLine(session, "Error. HISTORY looks at one word; " + designated->name + " is " +
                             std::to_string(words.size()) +
                             (designated->per_processor && words.size() == designated->copies.size()
                                  ? " (one on each processor): name one with " + designated->name + " @ processor."
                                  : "."));
      return std::nullopt;
    }
    const Word address = words.front().address;
    return LookedAt{address, words.front().name + " (word " + std::to_string(address) + ")"};
  }
  const auto address = ParseNumber(TrimBlanks(typed));
  if (!address) {
    WriteSyntaxError(session, arguments);
    return std::nullopt;
  }
  if (!Machine::InData(*address)) {
    WriteLine(session, "Error. Address out of Memory.");
    return std::nullopt;
  }
  return LookedAt{*address, std::to_string(*address)};
}

}  // namespace

void GoBack(Session& session, const Arguments& arguments) {
  const std::string_view text = TrimBlanks(arguments.text);
  if (text == "GO") {
    BackToStop(session);
    return;
  }
  uint64_t steps = 1;
  if (!text.empty()) {
    // T counts in 64 bits: a count past a word is taken in decimal digits.
    const auto number = ParseNumber(text);
    const auto wide = number ? std::nullopt : ParseDecimal<uint64_t>(text);
    if (number ? Signed(*number) < 1 : !wide || *wide < 1) {
      WriteSyntaxError(session, arguments);
      return;
    }
    steps = number ? static_cast<uint64_t>(Signed(*number)) : *wide;
  }
  History& history = session.history;
  if (!history.On() || steps > history.Now() - history.First()) {
    WriteNoEarlierStep(session);
    return;
  }
  GoBackTo(session, history.Now() - steps);
}

void ShowWordHistory(Session& session, const Arguments& arguments) {
  std::string_view typed = TrimBlanks(arguments.typed);
  std::size_t count = kHistoryWrites;
  // "word n" or "word, n": a number after the last blank or comma, with a
  // word before it, is the count.
  if (const std::size_t split = typed.find_last_of(" ,"); split != std::string_view::npos) {
    const auto number = ParseNumber(TrimBlanks(typed.substr(split + 1)));
    std::string_view word = TrimBlanks(typed.substr(0, split));
    if (!word.empty() && word.back() == ',') word = TrimBlanks(word.substr(0, word.size() - 1));
    // "lo @ 3": the number is the processor's
    if (number && !word.empty() && word.back() != '@') {
      if (Signed(*number) < 1) {
        WriteSyntaxError(session, arguments);
        return;
      }
      count = static_cast<std::size_t>(Signed(*number));
      typed = word;
    }
  }
  const auto word = HistoryWord(session, arguments, typed);
  if (!word) return;
  History& history = session.history;
  if (!history.On()) {
    WriteNoEarlierStep(session);
    return;
  }
  Terminal& out = session.terminal;
  // The lines go out as each span's search finds them; the replays between
  // them write nothing.
  bool any = false;
  auto show = [&](std::span<const WordWrite> writes) {
    out.SetMuted(false);
    for (const WordWrite& write : writes) {
      any = true;
      out.Write("T ");
      out.Write(std::to_string(write.t));
      out.Write("  P ");
      out.WriteNumber(Signed(write.p), 0);
      if (const std::string place = session.debugger.Locate(write.p); !place.empty()) {
        out.Write("  ");
        out.Write(place);
      }
      out.Write("  ");
      out.Write(Writers(write.writers));
      out.Write("  ");
      out.WriteNumber(Signed(write.before), 0);
      out.Write(" -> ");
      out.WriteNumber(Signed(write.after), 0);
      out.LineEnd();
    }
    out.SetMuted(true);
  };
  out.SetMuted(true);
  WritesBeyond beyond;
  {
    // Ctrl-C ends the search on a pipe too (after the span it is in).
    const InterruptsCaught caught;
    beyond = StreamLastWrites(history, word->address, count, show);
  }
  out.SetMuted(false);
  if (SearchInterrupted(session)) return;
  if (!any) {
    out.Write("No write of ");
    out.Write(word->name);
    out.Write(" since T ");
    out.Write(std::to_string(history.FirstT()));
    WriteLine(session, ".");
    return;
  }
  // The count reached with more writes seen: "37 more since T 1200."
  if (beyond.more > 0) {
    out.Write(std::to_string(beyond.more));
    out.Write(" more since T ");
    out.Write(std::to_string(beyond.since_t));
    WriteLine(session, ".");
  }
}

}  // namespace pram
