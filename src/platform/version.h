// The release this build is: the project version CMake sets once, shown by
// every program's --version, the manual pages, the package and the site.
#pragma once

#include <string>
#include <string_view>

namespace pram {

// "2.1.0"
std::string_view ReleaseVersion();

// "TOOL 2.1.0\n", what TOOL --version writes.
std::string VersionLine(std::string_view tool);

}  // namespace pram
