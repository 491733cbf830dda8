// Who runs an instruction, how P moves and what COMPLEX counts, said in
// words from the class, the length and the reference row.
#include "tools/instruction_help.h"

#include <algorithm>

#include "tools/text.h"

namespace pram {

namespace {

// The order here is the order of the sections in the Markdown reference.
// InstructionReferenceMarkdown walks this array, so a family left out of it would lose its
// instructions from the document, while HELP would still show them.
constexpr InstructionFamily kFamilies[] = {
    InstructionFamily::Jumps,      InstructionFamily::Procedures, InstructionFamily::Activation,
    InstructionFamily::Arithmetic, InstructionFamily::Logic,      InstructionFamily::Comparison,
    InstructionFamily::Memory,     InstructionFamily::Sets,       InstructionFamily::InputOutput,
    InstructionFamily::Accounting, InstructionFamily::NoEffect,
};

std::string Words(int count) { return std::to_string(count) + (count == 1 ? " word" : " words"); }

// The sentence follows from the instruction's class alone, except for Machine, where the reference
// row decides between two. NoEffect leaves the switch and ends at "nobody".
std::string RunsOn(int opcode) {
  switch (Info(opcode).kind) {
    case InstructionClass::Data:
      return "each active processor in turn, on its own stack; the control processor when none is active";
    case InstructionClass::CallReturn:
      return "each active processor's part in turn, then the control processor's part";
    case InstructionClass::Machine:
      // The class does not say whose stack is used, so the stack text of the reference row is
      // searched for "each:". The wording of that row therefore matters: dropping the marker would
      // turn the answer to the control processor's stack.
      return Reference(opcode).stack.find("each:") != std::string_view::npos
                 ? "once, by the machine, whatever the active set; it works on the active processors' stacks"
                 : "once, by the machine, whatever the active set, on the control processor's stack";
    case InstructionClass::NoEffect:
      break;
  }
  return "nobody";
}

// A text in the reference row wins, as a jump needs one. An empty one stands for the plain step
// over the whole instruction, so a length of 2 gives "on by 2".
std::string PMoves(int opcode) {
  const InstructionReference& r = Reference(opcode);
  if (!r.p.empty()) return std::string(r.p);
  return "on by " + std::to_string(Info(opcode).length);
}

std::string_view CountedText(Counted counted) {
  switch (counted) {
    case Counted::Assignment:
      return "counted: Par Time + 1 and Seq Time + the processors running it (unless ACTIVE switched counting off)";
    case Counted::Peak:
      return "MaxProcessor := the number of active processors when that is more";
    case Counted::None:
      break;
  }
  return "not counted";
}

std::string OperandsText(int opcode) {
  const InstructionReference& r = Reference(opcode);
  return r.operands.empty() ? "none" : std::string(r.operands);
}

// Edits (insert, delete, replace, swap two neighbours) from a to b.
std::size_t Distance(std::string_view a, std::string_view b) {
  // d[i][j] is the cost of turning the first i characters of a into the first j of b. The extra
  // row and column stand for the empty prefixes, and the answer ends up in the last cell.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Down to an empty b takes i deletions; the next loop does the same for j insertions from an
  // empty a.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of three ways: delete a's character, insert b's, or put one in place of the
      // other, which is free when they are equal.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two swapped neighbours cost 1 instead of two replacements: "USB" against "SUB" takes
      // d[0][0] + 1 at i = j = 2. The tests on i and j come first because the later ones look two
      // characters back.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

// Measures the upper-cased text against the mnemonic of every opcode and keeps the smallest
// distance. On a tie the lower opcode stays, since only a strictly smaller distance replaces it.
std::optional<int> NearestMnemonic(std::string_view text) {
  constexpr std::size_t kLongestMnemonic = 20;
  // Refuses a text of more than 40 characters before any table is built, as the work in Distance
  // grows with the product of both lengths.
  if (text.empty() || text.size() > 2 * kLongestMnemonic) return std::nullopt;
  const std::string upper = UpperCase(text);
  std::optional<int> best;
  std::size_t best_distance = 0;
  for (int op = 0; op <= kHighestOpcode; ++op) {
    const std::size_t distance = Distance(upper, Info(op).mnemonic);
    // The test for an empty best lets opcode 0 set the first distance; the starting 0 in
    // best_distance could never be beaten.
    if (!best || distance < best_distance) {
      best = op;
      best_distance = distance;
    }
  }
  // A third of the letters wrong, at least one and at most three.
  const std::size_t allowed = std::clamp<std::size_t>(upper.size() / 3, 1, 3);
  // Distance 0 means the text already is a mnemonic, so there is nothing to suggest. For the
  // limit, 2 letters give 0, raised to 1; 7 letters give 2; 12 letters give 4, cut to 3.
  if (best_distance == 0 || best_distance > allowed) return std::nullopt;
  return best;
}

// The view refers to a string literal, so it stays valid after the call. A value the switch does
// not name gets an empty title.
std::string_view FamilyTitle(InstructionFamily family) {
  switch (family) {
    case InstructionFamily::Jumps: return "Program and jumps";
    case InstructionFamily::Procedures: return "Procedures and blocks";
    case InstructionFamily::Activation: return "Processor activation";
    case InstructionFamily::Arithmetic: return "Arithmetic";
    case InstructionFamily::Logic: return "Logic and shifts";
    case InstructionFamily::Comparison: return "Comparison";
    case InstructionFamily::Memory: return "Memory access and stack";
    case InstructionFamily::Sets: return "Sets";
    case InstructionFamily::InputOutput: return "Input and output";
    case InstructionFamily::Accounting: return "Accounting";
    case InstructionFamily::NoEffect: return "No effect";
  }
  return "";
}

// The opcode must be a valid one, since it goes to both tables without a check here. The labels
// are padded to one width so that the texts after them start in the same column.
std::vector<std::string> InstructionHelpLines(int opcode) {
  const InstructionReference& r = Reference(opcode);
  return {
      std::string(r.mnemonic) + " (opcode " + std::to_string(opcode) + ", " + Words(Info(opcode).length) +
          ", " + std::string(FamilyTitle(r.family)) + ")",
      "  Operands: " + OperandsText(opcode),
      "  Stack:    " + std::string(r.stack),
      "  Does:     " + std::string(r.meaning),
      "  Runs on:  " + RunsOn(opcode),
      "  P:        " + PMoves(opcode),
      "  COMPLEX:  " + std::string(CountedText(r.counted)),
      "  Example:  " + std::string(r.example),
  };
}

// The conventions are prose kept by hand in this function, so a change in how the machine behaves
// has to be carried into them. The sections after them are built from the tables and follow those
// by themselves.
std::string InstructionReferenceMarkdown() {
  std::string md =
      "# The instructions\n"
      "\n"
      "<!-- Made from src/machine/instructions.def and src/machine/instruction_reference.def;\n"
      "     a test keeps it equal to them: run the tests with PRAM_WRITE_DOCS=1 to rewrite it. -->\n"
      "\n"
      "Every instruction is an opcode word followed by its operand words, all 32-bit\n"
      "words; `PROGRAM` lists them and `ASS` and `pram-asm` read them in this form.\n"
      "At the prompt, `HELP mnemonic` shows one of them.\n"
      "\n"
      "## Conventions\n"
      "\n"
      "- **Who runs it.** A *data* instruction runs on every active elemental\n"
      "  processor in ascending order, each on its own stack over the shared memory,\n"
      "  or on the control processor when none is active. A *call or return* runs\n"
      "  on every active processor, then on the control processor. A *machine*\n"
      "  instruction runs once per step whatever the active set; the stack it uses\n"
      "  is the control processor's (`control:` below) unless it walks the active\n"
      "  processors (`each:`). So READINT, WRITEINT, DO and NOTDO inside a region\n"
      "  run on the control processor alone.\n"
      "- **Stacks.** A push stores at S+1; the top is M[S]. Stack effects read\n"
      "  `before -- after`, the top last; for two operands the deeper word is the\n"
      "  left one (`a b -- a-b`).\n"
      "- **Truth values.** Comparisons leave 1 for true and 0 for false; a test\n"
      "  takes 0 as false and any other word as true. DO jumps on false, NOTDO on\n"
      "  true.\n"
      "- **Word counts.** The operand n of the logic, comparison, set, VALUE,\n"
      "  ASSIGN and FREE instructions is the number of words of each block.\n"
      "- **Jump distances** count code words from the jumping instruction itself:\n"
      "  the jump sets P := P + d. In `pram-asm` a label stands for the distance.\n"
      "- **Levels.** A level l counts static links to follow from B: 0 is the\n"
      "  current frame, 1 the frame it is declared in. A frame holds its static\n"
      "  link at B, the dynamic link at B+1, the return address at B+2 (the control\n"
      "  processor's procedure frames only) and its local words from B+3.\n"
      "- **The active set** is saved and restored on the control processor's\n"
      "  stack: PUSHPATTERN saves it, POPPATTERN and OLDPATTERN restore it,\n"
      "  COMPLEMENT switches to the rest of the saved set. PATTERN and\n"
      "  NESTEDPATTERN save each activated processor's N and B on its own stack;\n"
      "  OLDPATTERN gives them back.\n"
      "- **COMPLEX** counts only assignments (ASSIGN, SIMPLEASSIGN) in Seq Time\n"
      "  and Par Time, and MaxProcessor after PATTERN and NESTEDPATTERN.\n"
      "- Examples are written as `pram-asm` reads them: labels as jump distances,\n"
      "  `@` for the source line, `'Hell'` for packed characters.\n";
  // Each family scans all opcodes again, which puts the instructions of a section in ascending
  // opcode order without any sorting. A row names one family, so an instruction appears once.
  for (const InstructionFamily family : kFamilies) {
    md += "\n## " + std::string(FamilyTitle(family)) + "\n";
    for (int op = 0; op <= kHighestOpcode; ++op) {
      const InstructionReference& r = Reference(op);
      if (r.family != family) continue;
      md += "\n### " + std::string(r.mnemonic) + "\n\n";
      md += "Opcode " + std::to_string(op) + ", " + Words(Info(op).length) + ". Operands: " + OperandsText(op) +
            ".\n\n";
      // The backquotes keep Markdown from changing the dashes and other signs of the stack effect.
      md += "- Stack: `" + std::string(r.stack) + "`\n";
      md += "- Does: " + std::string(r.meaning) + "\n";
      md += "- Runs on: " + RunsOn(op) + "\n";
      md += "- P: " + PMoves(op) + "\n";
      md += "- COMPLEX: " + std::string(CountedText(r.counted)) + "\n";
      md += "- Example: " + std::string(r.example) + "\n";
    }
  }
  return md;
}

}  // namespace pram
