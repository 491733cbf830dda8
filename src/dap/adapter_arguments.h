// The debug adapter's reading of request arguments (members that may be
// missing or of another type read as absent) and the paths it shows,
// shared by its parts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "format/json.h"

namespace pram::dap {

constexpr int kThread = 1;  // the machine is the one thread

inline const Json* Member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

inline std::string Text(const Json& object, const char* key) {
  const Json* value = Member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

inline bool Flag(const Json& object, const char* key) {
  const Json* value = Member(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

inline std::optional<int64_t> Integer(const Json& object, const char* key) {
  const Json* value = Member(object, key);
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  return value->get<int64_t>();
}

// The path made absolute and canonical as far as it exists; as given when it cannot be.
inline std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  return error ? path : absolute.string();
}

}  // namespace pram::dap
