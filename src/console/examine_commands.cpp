// The inspection and editing commands: processors, the active set, the
// registers, data memory, the step counter and the run's measurements.
// Value lines that are not numbers change nothing and say nothing; every
// access stays inside the memories and the processor table.
#include <algorithm>
#include <cstdint>

#include "console/command_groups.h"
#include "tools/display.h"
#include "format/number_syntax.h"

namespace pram {

namespace {

constexpr int kMemWordsPerLine = 5;
constexpr int32_t kHighestDataAddress = kMemoryWords - 1;

// The processor table holds records -1..31 only; IMP accepts any 16-bit
// number, so REC B and REC S refuse to edit a record that does not exist.
void WriteNoSuchProcessor(Session& session, int32_t number) {
  session.terminal.Write("There aren't Processor ");
  session.terminal.WriteNumber(number, 0);
  WriteLine(session, ".");
}

bool ShownProcessorExists(Session& session) {
  const int k = session.machine.shown_processor;
  if (k >= kControl && k < kElementalCount) return true;
  WriteNoSuchProcessor(session, k);
  return false;
}

// Registers take a typed value as a 16-bit unsigned number.
void SetFromValueLine(Session& session, Word& field) {
  if (const auto value = ReadValue(session)) field = Unsigned16(*value);
}

void EditB(Session& session) {
  if (!ShownProcessorExists(session)) return;
  ProcessorRecord& r = session.machine.Proc(session.machine.shown_processor);
  session.terminal.Write("B: ");
  session.terminal.WriteNumber(Signed(r.b), 6);
  session.terminal.Write(" : ");
  SetFromValueLine(session, r.b);
}

// Only the text before the first comma counts, and a 16-bit value can make
// active only processors 0 to 15. The list is rebuilt whenever the answer
// was not empty, a number or not.
void EditPattern(Session& session) {
  Machine& m = session.machine;
  session.terminal.Write("C: ");
  session.terminal.WriteNumber(Signed(m.active_pattern), 12);
  session.terminal.Write(" | ");
  session.terminal.LineEnd();
  const std::string line = ReadValueLine(session);
  if (line.empty()) return;
  const std::string answer = line + ",";
  if (const auto value = ParseNumber(SplitAtComma(answer).first)) {
    m.active_pattern = Unsigned16(*value);
  }
  m.RebuildActiveList();
}

void EditP(Session& session) {
  session.terminal.Write("P: ");
  session.terminal.WriteNumber(Signed(session.machine.p), 6);
  session.terminal.Write(" : ");
  SetFromValueLine(session, session.machine.p);
}

void EditS(Session& session) {
  if (!ShownProcessorExists(session)) return;
  const int k = session.machine.shown_processor;
  ProcessorRecord& r = session.machine.Proc(k);
  if (k == kControl) {
    session.terminal.Write("CONTROL S: ");
    session.terminal.WriteNumber(Signed(r.s), 12);
  } else {
    session.terminal.Write("PROCESSOR ");
    session.terminal.WriteNumber(k, 6);
    session.terminal.Write(" S: ");
    session.terminal.WriteNumber(Signed(r.s), 6);
  }
  session.terminal.Write(" : ");
  SetFromValueLine(session, r.s);
}

// FILL's editor: one word per answer until an empty line; an answer that is
// not a number asks for the same address again. It ends at the end of the
// memory rather than touch a word past it.
void EditDataMemory(Session& session, Word address) {
  Machine& m = session.machine;
  for (;;) {
    if (!Machine::InData(address)) {
      WriteLine(session, "Error. Address out of Memory.");
      return;
    }
    session.terminal.WriteNumber(Signed(address), 6);
    session.terminal.Write(" : ");
    session.terminal.WriteNumber(Signed(m.data[address]), 12);
    session.terminal.Write(": ");
    const std::string line = ReadValueLine(session);
    if (line.empty()) return;
    if (const auto value = ParseNumber(line)) {
      m.data[address] = Signed16(*value);
      address += 1;
    }
  }
}

}  // namespace

void ShowNumberedProcessor(Session& session, Word number) {
  if (number < static_cast<Word>(kElementalCount)) {
    ShowProcessor(session.terminal, session.machine, static_cast<int>(number));
    return;
  }
  WriteNoSuchProcessor(session, Signed(number));
}

void ShowControlDisplay(Session& session, const Arguments&) {
  ShowControl(session.terminal, session.machine);
}

void ShowActive(Session& session, const Arguments&) {
  const Machine& m = session.machine;
  session.terminal.Write("[ ");
  for (int i = 0; i < m.ActiveCount(); ++i) {
    session.terminal.WriteNumber(m.Active(i), 0);
    session.terminal.Write(" ");
  }
  session.terminal.Write("] ");
  session.terminal.LineEnd();
}

// The argument text starts with the blank after IMP, so " CONTROL" is the
// only other form accepted; anything else also falls back to CONTROL.
void ChooseProcessor(Session& session, const Arguments& arguments) {
  if (const auto number = ParseNumber(arguments.text)) {
    session.machine.shown_processor = static_cast<int16_t>(Signed(Signed16(*number)));
    return;
  }
  session.machine.shown_processor = kControl;
  if (arguments.text != " CONTROL") WriteSyntaxError(session, arguments);
}

void EditRegister(Session& session, const Arguments& arguments) {
  const char letter = arguments.text.empty() ? '\0' : arguments.text.front();
  switch (letter) {
    case 'B': EditB(session); break;
    case 'C': EditPattern(session); break;
    case 'P': EditP(session); break;
    case 'S': EditS(session); break;
    default: WriteSyntaxError(session, arguments); break;
  }
}

void FillMemory(Session& session, const Arguments& arguments) {
  const auto address = ParseNumber(arguments.text);
  if (!address) {
    WriteSyntaxError(session, arguments);
    return;
  }
  EditDataMemory(session, Unsigned16(*address));
}

void EditTime(Session& session, const Arguments&) {
  session.terminal.Write("TIME :");
  session.terminal.WriteCount(session.machine.t);
  session.terminal.Write(": ");
  if (const auto value = ReadValue(session)) session.machine.t = Unsigned16(*value);
}

void Initialize(Session& session, const Arguments&) { session.ResetMachine(); }

// Lists the words of the range that exist, five a line, each line labelled
// with its first address; the line break before every label gives the
// empty line that opens the listing.
void ShowMemory(Session& session, const Arguments& arguments) {
  if (NamesVariable(session, arguments)) {
    ShowVariableMemory(session, arguments);
    return;
  }
  const auto [first_text, last_text] = SplitAtComma(arguments.text);
  const auto first_number = ParseNumber(first_text);
  const auto last_number = ParseNumber(last_text);
  if (!first_number || !last_number) {
    WriteSyntaxError(session, arguments);
    session.terminal.LineEnd();
    return;
  }
  if (Unsigned16(*last_number) < Unsigned16(*first_number)) {
    WriteLine(session, "Error. The second number must be greater than First.");
  }
  const int32_t first = std::max<int32_t>(Signed(Signed16(*first_number)), 0);
  const int32_t last = std::min<int32_t>(Signed(Signed16(*last_number)), kHighestDataAddress);
  const int width = session.machine.shown_processor == kControl ? 11 : 6;
  for (int32_t i = first; i <= last; ++i) {
    if ((i - first) % kMemWordsPerLine == 0) {
      session.terminal.LineEnd();
      session.terminal.WriteNumber(i, 6);
      session.terminal.Write(": ");
    }
    session.terminal.WriteNumber(Signed(session.machine.data[static_cast<std::size_t>(i)]), width);
    session.terminal.Write(" ");
  }
  session.terminal.LineEnd();
}

void ShowComplexity(Session& session, const Arguments&) {
  const Machine& m = session.machine;
  session.terminal.Write("MaxProcessor : ");
  session.terminal.WriteNumber(Signed(m.max_processor), 0);
  session.terminal.Write(" Seq Time : ");
  session.terminal.WriteCount(m.seq_time);
  session.terminal.Write(" Par Time : ");
  session.terminal.WriteCount(m.par_time);
  session.terminal.LineEnd();
}

}  // namespace pram
