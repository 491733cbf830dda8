// The pram-lab command line: runs one program over many data files,
// tabulates the figures, fits them to growth forms, plots and grades.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace pram {

// Arguments without the program name. The table, the fits and the help go
// to out, errors to err. Returns the exit status: 0, 1 when a graded run
// failed, 2 on a usage or input error.
int RunLab(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// What pram-lab --help writes.
std::string_view LabUsage();

}  // namespace pram
