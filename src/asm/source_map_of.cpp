/*
 * Turns a code builder's record of instructions and labels into a source map, and works out how
 * that map should name its source file.
 */
#include "asm/source_map_of.h"

#include <filesystem>
#include <system_error>

namespace pram {

SourceMapFile SourceMapOf(const CodeBuilder& builder, std::string source) {
  SourceMapFile map;
  map.source = std::move(source);
  for (const CodeBuilder::EmittedInstruction& instruction : builder.instructions()) {
    if (instruction.line > 0 && instruction.address >= 0) {
      map.lines.push_back({static_cast<uint32_t>(instruction.address), instruction.line});
    }
  }
  for (const CodeBuilder::LabelInfo& label : builder.labels()) {
    if (!label.name.empty() && label.address && *label.address >= 0) {
      map.labels.push_back({label.name, static_cast<uint32_t>(*label.address)});
    }
  }
  return map;
}

std::string SourcePathForMap(const std::string& source, const std::string& output) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path absolute_source = fs::absolute(source, error);
  if (error) return source;
  const fs::path folder = fs::absolute(output, error).parent_path();
  if (error) return absolute_source.string();
  // For /a/src/x.pal and /a/out/x.eje this gives ../src/x.pal; it is empty when no relative path
  // exists.
  const fs::path relative = absolute_source.lexically_normal().lexically_relative(folder.lexically_normal());
  return relative.empty() ? absolute_source.lexically_normal().string() : relative.string();
}

}  // namespace pram
