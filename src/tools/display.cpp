// The state displays. Registers are shown in high intensity; every display
// ends in the normal attribute.
#include "tools/display.h"

#include "machine/instruction_table.h"

namespace pram {

namespace {

void High(Terminal& out, int32_t value, int width) {
  out.SetAttribute(Attribute::High);
  out.WriteNumber(value, width);
  out.SetAttribute(Attribute::Normal);
}

}  // namespace

// The control record, told by its own number field, gets the heading CONTROL with neither a number
// nor N; the B, S and stack part is the same for both kinds.
void ShowProcessor(Terminal& out, const Machine& m, int k) {
  const ProcessorRecord& r = m.Proc(k);
  out.SetAttribute(Attribute::Normal);
  if (r.number == kControl) {
    out.Write("CONTROL");
  } else {
    out.WriteNumber(r.number, 3);
    out.Write(" : N ");
    High(out, Signed(r.n), 12);
  }
  out.Write(": B ");
  High(out, Signed(r.b), 6);
  out.Write(" S ");
  High(out, Signed(r.s), 6);
  // The top three stack words, top first; words outside the memory are not shown.
  const int64_t top = Signed(r.s);
  // The index is signed and 64 bits wide, so a low or negative S ends the loop instead of
  // wrapping: S = 1 shows words 1 and 0, and S = kMemoryWords + 1 shows just word kMemoryWords -
  // 1.
  for (int64_t i = top; i > top - 3 && i >= 0; --i) {
    if (i >= kMemoryWords) continue;
    out.Write("|");
    out.WriteNumber(Signed(m.data[static_cast<std::size_t>(i)]), 12);
  }
  out.Write("|");
  out.LineEnd();
}

bool WriteInstruction(Terminal& out, const std::vector<Word>& code, Word address) {
  if (address >= code.size() || !ValidOpcodeWord(code[address])) return false;
  const InstructionInfo& info = Info(static_cast<int>(code[address]));
  // The subtraction cannot wrap, because address < code.size() was tested above. With 10 words of
  // code and address 8, a 3-word instruction fails as 3 > 2, before anything is written, so
  // ShowControl can put UNKNOWN in its place.
  if (info.length > static_cast<int>(code.size() - address)) return false;
  out.Write(info.mnemonic);
  for (int j = 1; j < info.length; ++j) {
    out.Write(" ");
    out.WriteNumber(Signed(code[address + static_cast<Word>(j)]), 0);
  }
  return true;
}

void ShowControl(Terminal& out, const Machine& m) {
  ShowProcessor(out, m, kControl);
  out.Write("C :");
  out.LineEnd();
  // One pattern word for 32 processors; a line would end after every odd word.
  out.SetAttribute(Attribute::High);
  out.WriteNumber(Signed(m.active_pattern), 12);
  out.SetAttribute(Attribute::Normal);
  out.LineEnd();
  out.Write("P : ");
  High(out, Signed(m.p), 12);
  out.Write(" : ");
  if (!WriteInstruction(out, m.code, m.p)) out.Write("UNKNOWN");
  out.LineEnd();
}

void TracePage(Terminal& out, const Machine& m) {
  out.SetAttribute(Attribute::Normal);
  if (!out.AtLineStart()) out.LineEnd();
  out.ClearToEndOfLine();
  ShowControl(out, m);
  // Starting at 1 puts the first pause after 19 processors; the reset to 0 gives 20 to each later
  // page.
  int lines = 1;
  for (int i = 0; i < m.ActiveCount(); ++i) {
    ShowProcessor(out, m, m.Active(i));
    if (++lines == 20 && out.Pager()) {
      out.Write("Press <ESC> to stop. Any key to continue .");
      out.LineEnd();
      if (out.ReadKey() == kKeyEscape) return;
      lines = 0;
    }
  }
}

}  // namespace pram
