// The activity profile of the run since PROGRAM: how many processors took
// part in each counted assignment step, drawn as a bar chart (at the
// console in code page 437 block characters, or as an SVG picture), the
// COMPLEX figures with the average parallelism and the utilisation, and the
// time on p = 1, 2, 4, ..., 32 processors beside Brent's bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/assignment_log.h"

namespace pram {

// COMPLEX's three counters, as the machine holds them.
struct ComplexFigures {
  uint32_t max_processor = 0;
  uint64_t seq_time = 0;
  uint64_t par_time = 0;
};

// One row of the table: the time on p processors when each step is
// scheduled on its own, sum(ceil(active / p)), Brent's bound Seq/p + Par,
// the speedup Seq / time and the efficiency speedup / p. Seq and Par are
// the log's own (exact beyond 32 bits).
struct BrentRow {
  int p = 1;
  uint64_t time = 0;
  double bound = 0;
  double speedup = 0;
  double efficiency = 0;
};
std::vector<BrentRow> BrentTable(const AssignmentLog& log);

// The bars of a chart of at most max_columns columns: consecutive steps
// of the log's series grouped so that they fit.
struct ProfileColumn {
  uint64_t first_step = 1;  // counted steps from 1
  uint64_t steps = 0;
  uint32_t first_p = 0;
  double mean = 0;  // processors per step
  int min = 0;
  int max = 0;
};
std::vector<ProfileColumn> ProfileColumns(const AssignmentLog& log, std::size_t max_columns);

// The console's profile, one line per entry (no line ends), in code page
// 437, at most 72 columns each.
std::vector<std::string> ConsoleProfile(const AssignmentLog& log, const ComplexFigures& figures);

// The same chart and table as an SVG document.
std::string ProfileSvg(const AssignmentLog& log, const ComplexFigures& figures);

// One row per entry of the series: step,P,active,steps,active_min,active_max
// (active is the mean when a row stands for several steps).
std::string ProfileCsv(const AssignmentLog& log);

// Numbers as the tables write them: fixed decimals, and "n/a" for a figure
// with nothing to divide by.
std::string Fixed(double value, int decimals);

}  // namespace pram
