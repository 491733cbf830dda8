// The source map of what a code builder emitted: the line of every
// instruction and the address of every named label.
#pragma once

#include <string>

#include "asm/code_builder.h"
#include "format/source_map_file.h"

namespace pram {

SourceMapFile SourceMapOf(const CodeBuilder& builder, std::string source);

// The path of source as the map beside output names it: relative to the
// output's folder when both are on the same tree, otherwise absolute.
std::string SourcePathForMap(const std::string& source, const std::string& output);

}  // namespace pram
