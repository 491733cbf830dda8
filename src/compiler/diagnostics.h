// Positions in a PAL source and the errors reported at them.
#pragma once

#include <string>
#include <vector>

namespace pram::pal {

struct Position {
  int line = 1;    // from 1
  int column = 1;  // from 1, in bytes
  bool operator==(const Position&) const = default;
};

struct Diagnostic {
  Position at;
  std::string message;
  // For a symbol found missing: the end of the token before, where the
  // missing one belongs (line 0: not such an error).
  Position after{0, 0};
};

// One run reports at most this many errors.
constexpr std::size_t kMaxErrors = 50;

class Diagnostics {
 public:
  // Adds an error; a second error at the same place is dropped, since it
  // only repeats what the first one found.
  void Error(Position at, std::string message, Position after = {0, 0});
  bool Full() const { return list_.size() >= kMaxErrors; }
  bool Empty() const { return list_.empty(); }
  // The errors in source order.
  std::vector<Diagnostic> Sorted() const;

 private:
  std::vector<Diagnostic> list_;
};

}  // namespace pram::pal
