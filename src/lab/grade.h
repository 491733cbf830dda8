// Grading a run's output against an expected output, line by line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pram {

// None when the two hold the same lines; otherwise where they first differ,
// as "line 3: expected \"42\", got \"41\"". A CR LF line end equals an LF
// one, and a missing line end after the last line does not count.
std::optional<std::string> FirstDifference(std::string_view expected, std::string_view actual);

}  // namespace pram
