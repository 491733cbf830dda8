// Collecting the errors of one compilation.
#include "compiler/diagnostics.h"

#include <algorithm>

namespace pram::pal {

void Diagnostics::Error(Position at, std::string message, Position after) {
  if (Full()) return;
  for (const Diagnostic& d : list_) {
    // Only the position is compared, not the message, so whichever error is reported first at a
    // place is kept.
    if (d.at.line == at.line && d.at.column == at.column) return;
  }
  list_.push_back({at, std::move(message), after});
}

std::vector<Diagnostic> Diagnostics::Sorted() const {
  // Sorting a copy leaves list_ in the order of reporting, and further errors can still be added.
  std::vector<Diagnostic> sorted = list_;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
  });
  return sorted;
}

}  // namespace pram::pal
