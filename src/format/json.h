// JSON for what the programs exchange with other programs (the page's
// snapshot, the debug adapter's and the language server's messages):
// nlohmann's library, objects keeping their keys in the order written, and
// two entry points that never throw on outside text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pram {

using Json = nlohmann::ordered_json;

// Compact text; bytes that are no UTF-8 become U+FFFD rather than an error.
std::string DumpJson(const Json& value);

// The value the text holds, or nothing when it is no JSON.
std::optional<Json> ParseJson(std::string_view text);

}  // namespace pram
