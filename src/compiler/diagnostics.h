// Positions in a PAL source and the errors reported at them.
#pragma once

#include <cstdint>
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
  // An error stops the compilation; a warning and a note do not.
  enum class Severity : uint8_t { Error, Warning, Note } severity = Severity::Error;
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

  // What is worth knowing about a program that compiles (the stacks it needs).
  void Remark(Position at, std::string message, Diagnostic::Severity severity) {
    remarks_.push_back({at, std::move(message), {0, 0}, severity});
  }
  const std::vector<Diagnostic>& Remarks() const { return remarks_; }

 private:
  std::vector<Diagnostic> list_;
  std::vector<Diagnostic> remarks_;
};

}  // namespace pram::pal
