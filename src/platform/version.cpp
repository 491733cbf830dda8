// PRAM_VERSION is defined for this file alone, so a new version rebuilds
// one file.
#include "platform/version.h"

#ifndef PRAM_VERSION
#error "PRAM_VERSION is set by the build (the CMake project version)"
#endif

namespace pram {

std::string_view ReleaseVersion() { return PRAM_VERSION; }

std::string VersionLine(std::string_view tool) {
  return std::string(tool) + " " + std::string(ReleaseVersion()) + "\n";
}

}  // namespace pram
