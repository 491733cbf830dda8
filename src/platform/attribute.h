// The three text attributes of the console.
#pragma once

namespace pram {

enum class Attribute {
  Normal,       // the start-up attribute, restored before every prompt
  High,         // normal with the intensity bit set
  InputOutput,  // black on light grey, while the program reads or writes
};

}  // namespace pram
