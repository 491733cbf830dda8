// What the runs mean for a course: why a run failed, in words a student
// reads, its status class, and each program's status, bounds and score.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lab/lab_options.h"
#include "lab/report.h"

namespace pram {

// Under ARBITRARY: how a seed's run differs from the first seed's, if it
// does ("depends on the winner: seed 2 wrote "Max: 3", seed 1 "Max: 9"").
std::optional<std::string> WinnerDependence(const HeadlessRunResult& first, uint32_t seed,
                                            const HeadlessRunResult& other);

// Why a run did not end at ENDPROG, the first part of a row's reason (which
// may itself hold "; "); empty when it ended there.
std::string EndReason(const HeadlessRunResult& run);

// Sets the row's status, its one-line reason (difference) and its detail,
// from its run and, when graded, the expected output.
void JudgeRow(LabRow& row, const LabOptions& options, const std::string* expected);

// The programs' results, in the order of the rows. Bounds are judged on the
// runs that ended at ENDPROG, unless the sweep was interrupted.
std::vector<ProgramResult> JudgePrograms(const std::vector<LabRow>& rows, const LabOptions& options,
                                         bool interrupted);

// The points of one figure: the rows that ended at ENDPROG with an n.
std::vector<FitPoint> PointsOf(const std::vector<const LabRow*>& rows, Figure figure);

// One program's line of the summary, without its indent.
std::string SummaryLine(const ProgramResult& program, const LabOptions& options);

// "bound par:clogn holds: par grows as clogn (2.000 * clogn - 1.000,
// normalised rms error 3.1%)"
std::string BoundLine(const BoundVerdict& verdict);

}  // namespace pram
