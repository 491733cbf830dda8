// The plot as a PNG picture: the SVG rendered by librsvg, when pram-lab
// was built with it (it is optional, like expat for the tests).
#pragma once

#include <string>

namespace pram {

// False, with why, when it cannot: no librsvg in this build, or a fault.
bool SvgToPng(const std::string& svg, std::string& png, std::string& why);

// Why this build cannot write PNG pictures, or "" when it can: checked
// before any run, so that --png fails at once.
std::string PngUnavailable();

}  // namespace pram
