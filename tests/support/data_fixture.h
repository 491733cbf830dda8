// A fixture for the data instructions: runs one instruction through Step
// and reads back what the executing processor's stack holds above the top
// it started from, plus the expected text of a run-time error report.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "machine/instruction_table.h"
#include "support/recording_io.h"

namespace pram::testing {

// A plain model of data memory for checking bounded loops against literal
// ones: reads outside the memory yield 0 and writes outside it are not done,
// either of them marking the fault.
struct ModelMemory {
  std::vector<Word> data;
  bool fault = false;
  Word Load(Word a) {
    if (a < kMemoryWords) return data[a];
    fault = true;
    return 0;
  }
  void Store(Word a, Word v) {
    if (a < kMemoryWords) {
      data[a] = v;
    } else {
      fault = true;
    }
  }
};

struct DataFixture : MachineFixture {
  // Processor k's top before the test pushed anything.
  static Word StartTop(int k) { return k == kControl ? 12 : static_cast<Word>(100 + 508 * k); }

  // Places one instruction at address and executes it as one step.
  void Run(Opcode opcode, std::initializer_list<int64_t> operands = {}, Word address = 0) {
    m.code[address] = static_cast<Word>(opcode);
    Word a = address + 1;
    for (int64_t w : operands) m.code[a++] = AsWord(w);
    m.p = address;
    Step(m);
  }

  // The words from StartTop(k) + 1 up to processor k's S, deepest first.
  std::vector<int32_t> StackOf(int k) const {
    std::vector<int32_t> words;
    for (Word a = StartTop(k) + 1; Signed(a) <= Signed(m.Proc(k).s); ++a) {
      words.push_back(Signed(m.data.at(a)));
    }
    return words;
  }
  // How far processor k's S lies above where it started (negative: below).
  int32_t Depth(int k) const { return Signed(m.Proc(k).s - StartTop(k)); }

  // The text ReportRunError writes for processor k (whose N equals its number).
  static std::string Report(int k, int32_t line, std::string_view message) {
    auto field = [](int32_t value, std::size_t width) {
      std::string digits = std::to_string(value);
      return std::string(digits.size() < width ? width - digits.size() : 0, ' ') + digits;
    };
    return "Error. Processor : " + field(k, 3) + " N " + field(k, 3) + " -> Linea" +
           field(line, 5) + " : " + std::string(message) + "\r\n";
  }
  static std::string AddressFault(int k, int32_t line = 0) {
    return Report(k, line, " Address out of Memory.");
  }
};

}  // namespace pram::testing
