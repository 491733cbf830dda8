// The sections of pram-lab's manual page that its --help does not give.
#pragma once

#include <string>

namespace pram::manual {

// REPORTS (the CSV, JUnit and JSON files) and EXAMPLES (a sweep with the
// fit lines pram-lab prints for it, run in source_dir's examples/, and a
// course's grading run), as roff.
std::string LabPageSections(const std::string& source_dir);

}  // namespace pram::manual
