#include "format/source_map_file.h"

#include <charconv>

namespace pram {

namespace {

constexpr std::string_view kHeading = "pram-map 1";

std::string_view NextField(std::string_view& rest) {
  const std::size_t start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end);
  return field;
}

template <typename Number>
std::optional<Number> ParseField(std::string_view field) {
  Number value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string SourceMapText(const SourceMapFile& map) {
  std::string text = std::string(kHeading) + "\n";
  text += "source " + map.source + "\n";
  for (const auto& line : map.lines) {
    text += "line " + std::to_string(line.address) + " " + std::to_string(line.line) + "\n";
  }
  for (const auto& label : map.labels) {
    text += "label " + label.name + " " + std::to_string(label.address) + "\n";
  }
  return text;
}

std::optional<SourceMapFile> ParseSourceMap(std::string_view text) {
  SourceMapFile map;
  bool heading = false;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!heading) {
      if (line != kHeading) return std::nullopt;
      heading = true;
      continue;
    }
    if (line.starts_with("source ")) {
      map.source = std::string(line.substr(7));
      continue;
    }
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::string_view rest = line;
    const std::string_view kind = NextField(rest);
    const std::string_view first = NextField(rest);
    const std::string_view second = NextField(rest);
    if (kind == "line") {
      const auto address = ParseField<uint32_t>(first);
      const auto number = ParseField<int32_t>(second);
      if (address && number) map.lines.push_back({*address, *number});
    } else if (kind == "label") {
      const auto address = ParseField<uint32_t>(second);
      if (!first.empty() && address) map.labels.push_back({std::string(first), *address});
    }
  }
  if (!heading) return std::nullopt;
  return map;
}

std::string SourceMapName(std::string_view code_file) {
  const std::size_t slash = code_file.find_last_of('/');
  const std::size_t point = code_file.find_last_of('.');
  const bool has_extension = point != std::string_view::npos && (slash == std::string_view::npos || point > slash);
  return std::string(code_file.substr(0, has_extension ? point : code_file.size())) + ".map";
}

}  // namespace pram
