/*
 * Converts a source map between its in-memory form and its text of one record a line, computes the
 * stamp of a code's words, and derives map file names. Writing appends the records to one string,
 * the names last. Reading demands a heading as the first line, takes the source path, then offers
 * the other records to the names parser before trying the plain kinds itself. Names records refer
 * by number to types and scopes already read, so the writer puts those two first. A names, line or
 * label record whose required fields do not parse is dropped and reading goes on.
 */
#include "format/source_map_file.h"

#include <algorithm>
#include <charconv>
#include <array>
#include <cstdio>
#include <iterator>

#include "format/text_lines.h"

namespace pram {

namespace {

constexpr std::string_view kHeading = "pram-map 1";
constexpr std::string_view kHeadingWithNames = "pram-map 2";
constexpr uint32_t kMostWords = 16384;   // no variable is larger than the data memory
constexpr int32_t kMostLevel = 65535;

// Must keep the order of MapType::Kind: the writer indexes this table by the kind, and the reader
// casts a position found here back to it. The access names below are tied to MapAccess::Kind in
// the same way.
constexpr std::string_view kKindNames[] = {"integer", "boolean", "array", "record", "set"};
constexpr std::string_view kAccessNames[] = {"index", "element", "width", "divide", "forall", "read", "assign"};

// Cuts the next blank-separated field off the front of rest, so successive calls walk along the
// line. At the end of the line it returns an empty field, which callers use both to detect a
// missing field and to stop a loop. The result is a view into the line, not a copy.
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

// The whole field must be the number: for "12x" the conversion stops before the "x", so end is
// short of the field's end and the result is nothing. Out-of-range values fail too, as does "-1"
// for an unsigned Number.
template <typename Number>
std::optional<Number> ParseField(std::string_view field) {
  Number value{};
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
  return value;
}

// Taking int64_t lets uint32_t and int32_t values both pass through unchanged.
std::string Number(int64_t value) { return std::to_string(value); }

void AppendNames(std::string& text, const MapNames& names) {
  for (std::size_t id = 0; id < names.types.size(); ++id) {
    const MapType& type = names.types[id];
    text += "type " + Number(static_cast<int64_t>(id)) + " " + Number(type.size) + " ";
    text += kKindNames[type.kind];
    // Appended word by word: " " + Number(...) makes GCC 12 warn falsely
    // (-Wrestrict) in a release build.
    if (type.kind == MapType::Array || type.kind == MapType::Set) {
      for (const int64_t bound : {int64_t{type.low}, int64_t{type.high}}) {
        text += ' ';
        text += Number(bound);
      }
    }
    if (type.kind == MapType::Array) {
      text += ' ';
      text += Number(type.element);
    }
    text += "\n";
    // Fields come straight after their own type because the reader attaches a field to the latest
    // type only; written after the next type they would be dropped.
    for (const MapType::Field& field : type.fields) {
      text += "field " + Number(static_cast<int64_t>(id)) + " " + field.name + " " + Number(field.offset) + " " +
              Number(field.type) + "\n";
    }
  }
  for (std::size_t id = 0; id < names.scopes.size(); ++id) {
    const MapScope& scope = names.scopes[id];
    text += "scope " + Number(static_cast<int64_t>(id)) + " " + Number(scope.level) + " " + Number(scope.from) + " " +
            Number(scope.to) + (scope.elemental ? " elemental\n" : " control\n");
  }
  for (const MapVariable& v : names.variables) {
    text += "var " + v.name + " " + Number(v.scope) + " " + Number(v.displacement) + " " + Number(v.type);
    if (v.by_reference) text += " ref";
    if (v.forall_index) text += " index";
    text += "\n";
  }
  for (const MapConstant& c : names.constants) {
    text += "const " + c.name + " " + Number(c.scope) + " " + Number(c.value) + (c.boolean ? " boolean\n" : "\n");
  }
  for (const MapProcedure& p : names.procedures) {
    text += "proc " + Number(p.scope) + " " + p.name + " " + Number(p.parameter_words) + " " +
            Number(p.local_words) + (p.function ? " function\n" : "\n");
  }
  for (const MapAccess& a : names.accesses) {
    text += "access " + Number(a.address) + " ";
    text += kAccessNames[a.kind];
    text += ' ';
    text += Number(a.split);
    text += ' ';
    text += a.text;
    text += '\n';
  }
}

// The words a type of this kind and these bounds must have; 0 when the
// bounds do not make one.
uint32_t ExpectedSize(const MapType& type, const std::vector<MapType>& before) {
  switch (type.kind) {
    case MapType::Integer:
    case MapType::Boolean:
      return 1;
    case MapType::Array: {
      if (type.low > type.high || type.element >= before.size()) return 0;
      // Computed in 64 bits, as bounds spanning all of int32_t give 2^32 elements. With bounds 0
      // and 31 and one-word elements it is (1 + 31 - 0) * 1 = 32 words.
      const uint64_t size = (uint64_t{1} + static_cast<uint64_t>(int64_t{type.high} - type.low)) *
                            before[type.element].size;
      return size <= kMostWords ? static_cast<uint32_t>(size) : 0;
    }
    case MapType::Set:
      // One bit a member, counted from 0 whatever low is: high 31 gives 31 / 32 + 1 = 1 word, high
      // 32 gives 2, and the largest, 1023, gives 32.
      return type.low >= 0 && type.low <= type.high && type.high <= 1023 ? static_cast<uint32_t>(type.high / 32 + 1) : 0;
    case MapType::Record:
      // A record's size cannot be worked out here, since its fields come after it; the declared
      // size is taken, and fields are later checked against it.
      return type.size <= kMostWords ? type.size : 0;
  }
  return 0;
}

// One "type", "field", "scope", "var", "const", "proc" or "access" record; false when it is none of
// them. A record that does not fit is dropped (and a type that is dropped
// leaves no hole: a later type's number no longer matches and is dropped).
bool ParseNamesRecord(std::string_view kind, std::string_view rest, MapNames& names) {
  // Each call consumes a field, so the order of the calls below is the order of the fields in the
  // record.
  auto field = [&rest] { return NextField(rest); };
  if (kind == "type") {
    const auto id = ParseField<uint32_t>(field());
    const auto size = ParseField<uint32_t>(field());
    const std::string_view name = field();
    MapType type;
    const auto known = std::find(std::begin(kKindNames), std::end(kKindNames), name);
    // Returning true for a bad record means "recognised, but dropped"; false would make the caller
    // try the line as another kind.
    if (!id || !size || *id != names.types.size() || known == std::end(kKindNames)) return true;
    type.kind = static_cast<MapType::Kind>(known - std::begin(kKindNames));
    type.size = *size;
    if (type.kind == MapType::Array || type.kind == MapType::Set) {
      const auto low = ParseField<int32_t>(field());
      const auto high = ParseField<int32_t>(field());
      if (!low || !high) return true;
      type.low = *low;
      type.high = *high;
      if (type.kind == MapType::Array) {
        const auto element = ParseField<uint32_t>(field());
        if (!element) return true;
        type.element = *element;
      }
    }
    // The test for 0 is needed besides the comparison: ExpectedSize answers 0 for impossible
    // bounds, which would agree with a declared size of 0.
    if (ExpectedSize(type, names.types) != type.size || type.size == 0) return true;
    names.types.push_back(std::move(type));
    return true;
  }
  if (kind == "field") {
    const auto id = ParseField<uint32_t>(field());
    const std::string_view name = field();
    const auto offset = ParseField<uint32_t>(field());
    const auto type = ParseField<uint32_t>(field());
    if (!id || name.empty() || !offset || !type || *id + 1 != names.types.size() || *type >= *id) return true;
    MapType& record = names.types.back();
    // The sum is made in 64 bits so that an offset near 2^32 cannot wrap round and seem to fit the
    // record.
    if (record.kind != MapType::Record || uint64_t{*offset} + names.types[*type].size > record.size) return true;
    record.fields.push_back({std::string(name), *offset, *type});
    return true;
  }
  if (kind == "scope") {
    const auto id = ParseField<uint32_t>(field());
    const auto level = ParseField<int32_t>(field());
    const auto from = ParseField<uint32_t>(field());
    const auto to = ParseField<uint32_t>(field());
    const std::string_view where = field();
    if (!id || !level || !from || !to || *id != names.scopes.size() || *level < 0 || *level > kMostLevel ||
        *from > *to || (where != "control" && where != "elemental")) {
      return true;
    }
    names.scopes.push_back({*level, *from, *to, where == "elemental"});
    return true;
  }
  if (kind == "proc") {
    MapProcedure p;
    const auto scope = ParseField<uint32_t>(field());
    p.name = std::string(field());
    const auto parameters = ParseField<uint32_t>(field());
    const auto locals = ParseField<uint32_t>(field());
    if (!scope || p.name.empty() || !parameters || !locals || *scope >= names.scopes.size() ||
        *parameters > kMostWords || *locals > kMostWords) {
      return true;
    }
    p.scope = *scope;
    p.parameter_words = *parameters;
    p.local_words = *locals;
    // The last field is optional: when it is missing, field() is empty and the scope counts as a
    // procedure.
    p.function = field() == "function";
    names.procedures.push_back(std::move(p));
    return true;
  }
  if (kind == "access") {
    MapAccess a;
    const auto address = ParseField<uint32_t>(field());
    const std::string_view name = field();
    const auto split = ParseField<uint32_t>(field());
    const auto known = std::find(std::begin(kAccessNames), std::end(kAccessNames), name);
    // the text: the rest of the line after one blank
    if (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    // Addresses must rise strictly, which keeps the list in the ascending order its declaration
    // promises; a second record for the same address is dropped. In "access 58 index 1 x[i - d]"
    // the split 1 may not exceed the text's 8 characters.
    if (!address || !split || known == std::end(kAccessNames) || rest.empty() || *split > rest.size() ||
        (!names.accesses.empty() && names.accesses.back().address >= *address)) {
      return true;
    }
    a.address = *address;
    a.kind = static_cast<MapAccess::Kind>(known - std::begin(kAccessNames));
    a.split = *split;
    a.text = std::string(rest);
    names.accesses.push_back(std::move(a));
    return true;
  }
  if (kind == "const") {
    MapConstant c;
    c.name = std::string(field());
    const auto scope = ParseField<uint32_t>(field());
    const auto value = ParseField<int32_t>(field());
    if (c.name.empty() || !scope || !value || *scope >= names.scopes.size()) return true;
    c.scope = *scope;
    c.value = *value;
    c.boolean = field() == "boolean";
    if (c.boolean && c.value != 0 && c.value != 1) return true;
    names.constants.push_back(std::move(c));
    return true;
  }
  if (kind == "var") {
    MapVariable v;
    v.name = std::string(field());
    const auto scope = ParseField<uint32_t>(field());
    const auto displacement = ParseField<int32_t>(field());
    const auto type = ParseField<uint32_t>(field());
    if (v.name.empty() || !scope || !displacement || !type || *scope >= names.scopes.size() ||
        *type >= names.types.size()) {
      return true;
    }
    v.scope = *scope;
    v.displacement = *displacement;
    v.type = *type;
    // Flags may come in either order, and an unknown one is passed over without losing the
    // variable.
    for (std::string_view flag = field(); !flag.empty(); flag = field()) {
      if (flag == "ref") v.by_reference = true;
      if (flag == "index") v.forall_index = true;
    }
    names.variables.push_back(std::move(v));
    return true;
  }
  return false;
}

// Built at compile time: entry i is what remains of byte i after eight shifts of the bit-reflected
// CRC-32. Entry 128 shifts down to 1 in seven steps, and the eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}();

// The checksum is bare hexadecimal; "0x12" fails because the conversion stops at the "x". A failed
// stamp leaves the map without one, just as if it had no code record.
std::optional<CodeStamp> ParseStamp(std::string_view rest) {
  const auto length = ParseField<uint32_t>(NextField(rest));
  const std::string_view hex = NextField(rest);
  uint32_t checksum = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), checksum, 16);
  if (!length || hex.empty() || error != std::errc() || end != hex.data() + hex.size()) return std::nullopt;
  return CodeStamp{*length, checksum};
}

}  // namespace

CodeStamp StampOfCode(const std::vector<uint32_t>& words) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const uint32_t word : words) {
    // Shifting the bytes out, lowest first, gives the same checksum whatever the host's byte
    // order. With no words at all the loops do nothing and the stamp is length 0, checksum 0.
    for (int shift = 0; shift < 32; shift += 8) {
      crc = kCrcTable[(crc ^ (word >> shift)) & 0xFF] ^ (crc >> 8);
    }
  }
  return CodeStamp{static_cast<uint32_t>(words.size()), ~crc};
}

std::string SourceMapText(const SourceMapFile& map) {
  std::string text = std::string(map.names.Empty() ? kHeading : kHeadingWithNames) + "\n";
  text += "source " + map.source + "\n";
  if (map.code) {
    // Eight digits, padded with zeros, and the terminating null.
    char checksum[9];
    std::snprintf(checksum, sizeof checksum, "%08x", static_cast<unsigned>(map.code->checksum));
    text += "code " + std::to_string(map.code->length) + " " + checksum + "\n";
  }
  for (const auto& line : map.lines) {
    text += "line " + std::to_string(line.address) + " " + std::to_string(line.line) + "\n";
  }
  for (const auto& label : map.labels) {
    text += "label " + label.name + " " + std::to_string(label.address) + "\n";
  }
  // Empty() looks at the variables alone, so without any variable the types, scopes, constants,
  // procedures and accesses are left out too, in keeping with the version 1 heading.
  if (!map.names.Empty()) AppendNames(text, map.names);
  return text;
}

std::optional<SourceMapFile> ParseSourceMap(std::string_view text) {
  SourceMapFile map;
  bool heading = false;
  // Any line end (LF, CR LF, a CR alone), as sources are read.
  for (std::string_view line : TextLines(text)) {
    if (!heading) {
      if (line != kHeading && line != kHeadingWithNames) return std::nullopt;
      heading = true;
      continue;
    }
    // Handled before "#" is looked for, because a path may contain one; it also keeps the path's
    // blanks.
    if (line.starts_with("source ")) {
      map.source = std::string(line.substr(7));
      continue;
    }
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::string_view rest = line;
    const std::string_view kind = NextField(rest);
    // The names parser gets its own copy of rest, so after a false the fields are still there for
    // the kinds below.
    if (ParseNamesRecord(kind, rest, map.names)) continue;
    if (kind == "code") {
      map.code = ParseStamp(rest);
      continue;
    }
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
  // Reached without a heading only when the text has no lines, that is, when it is empty.
  if (!heading) return std::nullopt;
  return map;
}

std::string SourceMapName(std::string_view code_file) {
  const std::size_t slash = code_file.find_last_of('/');
  const std::size_t point = code_file.find_last_of('.');
  // A point before the last slash belongs to a folder: "a.b/sum" becomes "a.b/sum.map", while
  // "a.b/sum.eje" loses its extension and gives the same name.
  const bool has_extension = point != std::string_view::npos && (slash == std::string_view::npos || point > slash);
  return std::string(code_file.substr(0, has_extension ? point : code_file.size())) + ".map";
}

std::string SourceMapStageName(const std::string& map_path) {
  const std::size_t slash = map_path.find_last_of('/');
  // The leading point goes before the file's name, not before the path: "out/sum.map" gives
  // "out/.sum.map.new", and without a slash base is 0.
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return map_path.substr(0, base) + "." + map_path.substr(base) + ".new";
}

}  // namespace pram
