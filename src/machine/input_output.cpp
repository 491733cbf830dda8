// The program's input and output, always on the control processor's stack,
// in the input/output attribute while it reads or writes.
#include <algorithm>
#include <climits>
#include <string>

#include "machine/families.h"

namespace pram {

namespace {

// Sets the input/output attribute for the lifetime of the object.
class InputOutputAttribute {
 public:
  explicit InputOutputAttribute(Machine& m) : io_(m.io) { io_.SetAttribute(Attribute::InputOutput); }
  ~InputOutputAttribute() { io_.SetAttribute(Attribute::Normal); }
  InputOutputAttribute(const InputOutputAttribute&) = delete;
  InputOutputAttribute& operator=(const InputOutputAttribute&) = delete;

 private:
  MachineIo& io_;
};

// The characters of WRITESTR: c characters packed four to a word, first
// character in the lowest byte, over the w words Sc - w + 1 .. Sc. Words
// outside the memory give no characters but use up their share of c, and
// mark the address fault; words past the last character are not read.
std::string PackedCharacters(Machine& m, Word words_operand, Word count_operand) {
  std::string characters;
  const int64_t w = Signed(words_operand);
  const int64_t c = Signed(count_operand);
  if (w <= 0 || c <= 0) return characters;
  const int64_t first = int64_t{Signed(m.Proc(kControl).s)} - w + 1;
  // In 32-bit arithmetic Sc - w + 1 then wraps above Sc: there are no words.
  if (first < INT32_MIN) return characters;
  const int64_t words = std::min(w, (c + 3) / 4);
  // The words inside the memory form one run of offsets from first.
  const int64_t begin = std::clamp<int64_t>(-first, 0, words);
  const int64_t end = std::clamp<int64_t>(kMemoryWords - first, begin, words);
  if (begin > 0 || end < words) m.MarkAddressFault();
  for (int64_t j = begin; j < end; ++j) {
    const Word word = m.Load(static_cast<Word>(first + j));
    const int64_t here = std::min<int64_t>(4, c - 4 * j);
    for (int64_t byte = 0; byte < here; ++byte) {
      characters.push_back(static_cast<char>((word >> (8 * byte)) & 0xFF));
    }
  }
  return characters;
}

}  // namespace

// M[M[Sc]] := the next data integer (0 at the end of the data); a token that
// is no integer stores nothing and stops the run. A read broken off by
// Ctrl-C leaves everything as it was, P on the READINT, for the run to stop.
void ExecREADINT(Machine& m, const Word*) {
  ProcessorRecord& control = m.Proc(kControl);
  bool bad = false;
  {
    InputOutputAttribute attribute(m);
    const DataRead read = m.io.ReadDataInteger();
    if (read.status == DataReadStatus::Interrupted) return;
    if (read.status == DataReadStatus::End) m.reads_past_end += 1;
    if (read.status == DataReadStatus::Bad) {
      bad = true;
    } else if (!Machine::InData(control.s)) {
      m.MarkAddressFault();  // no address to store at
    } else {
      m.Store(m.Load(control.s), read.status == DataReadStatus::Value ? read.value : Word{0});
    }
    control.s -= 1;
  }
  if (bad) m.ReportRunError(kControl, m.instruction_address, " Bad integer in Data File.", FailureKind::BadInteger);
  m.p += 1;
}

void ExecREADLN(Machine& m, const Word*) {
  {
    InputOutputAttribute attribute(m);
    m.io.ReadKeyboardLine();
  }
  m.p += 1;
}

void ExecWRITEINT(Machine& m, const Word*) {
  ProcessorRecord& control = m.Proc(kControl);
  {
    InputOutputAttribute attribute(m);
    if (Machine::InData(control.s)) {
      m.io.WriteNumber(Signed(m.Load(control.s)), 0);
    } else {
      m.MarkAddressFault();  // nothing to write
    }
  }
  control.s -= 1;
  m.p += 1;
}

void ExecWRITESTR(Machine& m, const Word* operands) {
  {
    InputOutputAttribute attribute(m);
    const std::string characters = PackedCharacters(m, operands[0], operands[1]);
    if (!characters.empty()) m.io.Write(characters);
  }
  m.Proc(kControl).s -= operands[0];
  m.p += 3;
}

}  // namespace pram
