/*
 * Turns Json values into one-line text and back; text that does not parse gives an empty result,
 * no exception.
 */
#include "format/json.h"

namespace pram {

std::string DumpJson(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::optional<Json> ParseJson(std::string_view text) {
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace pram
