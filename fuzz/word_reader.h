// Machine words from fuzzer bytes, in a compact form that makes opcodes,
// small operands and the values at the edges of the memories cheap to
// reach, while every 32-bit word stays reachable:
//   0x00..0xDF  the value byte - 0x40 (-64..159: every opcode, small operands)
//   0xE0..0xEF  a 16-bit signed value from the next two bytes
//   0xF0..0xFD  one of the edge values of kEdges
//   0xFE, 0xFF  a 32-bit word from the next four bytes
// Past the end of the input every word reads as 0. make_corpus writes
// this form for the seeds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/machine.h"

namespace pram::fuzz {

constexpr std::array<Word, 14> kEdges = {
    0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 16382, 16383, 8190, 8191, 0x7FFF,
    0x8000,      0xFFFF,      0x10000,     0x7FFFFFFFu - 16382, 0xFFFFFFFFu - 16382, 32};

class WordReader {
 public:
  WordReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool AtEnd() const { return next_ >= size_; }

  Word Next() {
    if (AtEnd()) return 0;
    const uint8_t tag = Byte();
    if (tag < 0xE0) return static_cast<Word>(int32_t{tag} - 0x40);
    if (tag < 0xF0) {
      const uint16_t low = Byte();
      const uint16_t high = Byte();
      return static_cast<Word>(static_cast<int32_t>(static_cast<int16_t>(low | (high << 8))));
    }
    if (tag < 0xFE) return kEdges[static_cast<std::size_t>(tag - 0xF0)];
    Word word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<Word>(Byte()) << (8 * i);
    return word;
  }

 private:
  uint8_t Byte() { return next_ < size_ ? data_[next_++] : 0; }

  const uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

}  // namespace pram::fuzz
