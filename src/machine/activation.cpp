// The instructions that choose which elemental processors take part in a step.
// Each runs once per step; those that work on elemental stacks walk the
// processors themselves and report an address fault for each processor.
#include <algorithm>
#include <array>

#include "machine/families.h"

namespace pram {

namespace {

constexpr Word Bit(int k) { return Word{1} << k; }

// The peak number of active processors, kept after PATTERN and NESTEDPATTERN.
void UpdateMaxProcessor(Machine& m) {
  if (m.ActiveCount() > Signed(m.max_processor)) m.max_processor = static_cast<Word>(m.ActiveCount());
}

// The machine has no processor numbered 32 or more: a range asking for more
// stops the run and leaves P on the instruction.
// asked: the processors the ranges laid out so far ask for.
void ReportProcessorOverflow(Machine& m, int64_t asked) {
  m.io.LineEnd();
  m.io.Write("Overflow Number of Processors. Max > ");
  m.io.WriteNumber(kElementalCount, 0);
  m.io.LineEnd();
  m.Stop();
  m.Failed(FailureKind::ProcessorOverflow, kControl, static_cast<Word>(std::min<int64_t>(asked, INT32_MAX)));
}

// The list as it stands before the instruction changes the pattern.
struct ListCopy {
  std::array<int8_t, kElementalCount> entries;
  int count;
};
ListCopy CopyList(const Machine& m) { return {m.active_list, m.ActiveCount()}; }

}  // namespace

void ExecGOIFZERO(Machine& m, const Word* operands) {
  m.p += m.PatternEmpty() ? operands[0] : Word{2};
}

void ExecGOIFNOZERO(Machine& m, const Word* operands) {
  m.p += m.PatternEmpty() ? Word{2} : operands[0];
}

void ExecPUSHPATTERN(Machine& m, const Word*) {
  m.Push(kControl, m.active_pattern);
  m.p += 1;
}

void ExecPOPPATTERN(Machine& m, const Word*) {
  m.active_pattern = m.Pop(kControl);
  m.RebuildActiveList();
  m.p += 1;
}

// With the saved pattern on top and the current set inside it, the result
// is the rest of the saved set. The saved pattern stays on the stack.
void ExecCOMPLEMENT(Machine& m, const Word*) {
  m.active_pattern ^= m.Top(kControl);
  m.RebuildActiveList();
  m.p += 1;
}

// Tops are shifted as they are, so a top other than 0 or 1 may switch on
// higher processors too; bits beyond 31 are lost.
void ExecCOPYTOPS(Machine& m, const Word*) {
  const ListCopy list = CopyList(m);
  Word pattern = 0;
  for (int i = 0; i < list.count; ++i) {
    const int q = list.entries[static_cast<std::size_t>(i)];
    m.current_processor = q;
    pattern |= m.Pop(q) << q;
    m.CheckAddressFault(q);
  }
  m.active_pattern = pattern;
  m.p += 1;
  m.RebuildActiveList();
}

void ExecPATTERN(Machine& m, const Word* operands) {
  const Word upper = m.Pop(kControl);
  const Word lower = m.Pop(kControl);
  m.CheckAddressFault(kControl);
  const int32_t width = Signed(upper - lower);
  if (width < 0) {
    m.p += operands[0];
  } else if (width >= kElementalCount) {
    ReportProcessorOverflow(m, int64_t{width} + 1);
  } else {
    const Word control_base = m.Proc(kControl).b;
    m.active_pattern = 0;
    for (int i = 0; i <= width; ++i) {
      m.current_processor = i;
      ProcessorRecord& r = m.Proc(i);
      m.active_pattern |= Bit(i);
      m.Push(i, r.n);
      m.Push(i, r.b);
      r.n = lower + static_cast<Word>(i);
      r.b = control_base;
      m.CheckAddressFault(i);
    }
    m.p += 2;
    m.RebuildActiveList();
  }
  UpdateMaxProcessor(m);
}

// The ranges of the active processors, in their order, are laid out on
// consecutive processor numbers from 0; each new processor inherits the
// frame base of the processor whose range it belongs to.
void ExecNESTEDPATTERN(Machine& m, const Word* operands) {
  std::array<Word, kElementalCount> old_n{};
  std::array<Word, kElementalCount> old_b{};
  for (int j = 0; j < kElementalCount; ++j) {
    old_n[static_cast<std::size_t>(j)] = m.Proc(j).n;
    old_b[static_cast<std::size_t>(j)] = m.Proc(j).b;
  }
  const ListCopy list = CopyList(m);
  m.active_pattern = 0;
  int64_t next = 0;  // exact, so that a huge width is an overflow too
  bool overflow = false;
  int i = 0;
  for (; i < list.count && !overflow; ++i) {
    const int q = list.entries[static_cast<std::size_t>(i)];
    m.current_processor = q;
    const Word upper = m.Pop(q);
    const Word lower = m.Pop(q);
    m.CheckAddressFault(q);
    const int32_t width = Signed(upper - lower);
    if (width < 0) continue;
    const int64_t last = next + width;
    for (int64_t j = next; j <= last && j < kElementalCount; ++j) {
      const int p = static_cast<int>(j);
      m.active_pattern |= Bit(p);
      m.Proc(p).n = lower + static_cast<Word>(j - next);
      m.Proc(p).b = old_b[static_cast<std::size_t>(q)];
    }
    next = last + 1;
    overflow = next > kElementalCount;
  }
  if (overflow) {
    // The processors after the one that overflowed still hold their
    // bounds: the report counts what all of them ask for.
    for (; i < list.count; ++i) {
      const ProcessorRecord& r = m.Proc(list.entries[static_cast<std::size_t>(i)]);
      if (!Machine::InData(r.s) || !Machine::InData(r.s - 1)) continue;
      const int32_t width = Signed(m.data[r.s] - m.data[r.s - 1]);
      if (width >= 0) next += int64_t{width} + 1;
    }
    // The list still names the processors active before.
    ReportProcessorOverflow(m, next);
  } else {
    m.RebuildActiveList();
    for (int j = 0; j < next; ++j) {
      m.current_processor = j;
      m.Push(j, old_n[static_cast<std::size_t>(j)]);
      m.Push(j, old_b[static_cast<std::size_t>(j)]);
      m.CheckAddressFault(j);
    }
    m.p += next == 0 ? operands[0] : Word{2};
  }
  UpdateMaxProcessor(m);
}

// Gives every active processor back the N and B saved when it was
// activated, then restores the pattern saved on the control stack.
void ExecOLDPATTERN(Machine& m, const Word* operands) {
  const ListCopy list = CopyList(m);
  for (int i = 0; i < list.count; ++i) {
    const int q = list.entries[static_cast<std::size_t>(i)];
    m.current_processor = q;
    ProcessorRecord& r = m.Proc(q);
    r.b = m.Load(r.s);
    r.n = m.Load(r.s - 1);
    r.s -= 2;
    m.CheckAddressFault(q);
  }
  m.current_processor = kControl;
  ExecPOPPATTERN(m, operands);
}

void ExecPUSHNAME(Machine& m, const Word* operands) {
  if (m.PatternEmpty()) {
    m.io.Write("\xAD" "Be Carefully!. Control try to do PushName!");
    m.io.LineEnd();
    m.Stop();
  } else {
    const ListCopy list = CopyList(m);
    for (int i = 0; i < list.count; ++i) {
      const int q = list.entries[static_cast<std::size_t>(i)];
    m.current_processor = q;
      if (m.Proc(q).n == AsWord(-1)) {
        m.ReportRunError(q, operands[0], "CONTROL to have go at PushName.", FailureKind::PushName);
      } else {
        m.Push(q, m.Proc(q).n);
        m.CheckAddressFault(q);
      }
    }
  }
  m.p += 2;
}

}  // namespace pram
