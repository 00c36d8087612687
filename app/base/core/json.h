#pragma once
// The one JSON type of the app module. Key order matters (core configuration, stored
// records, VMess link payloads), so objects keep insertion and document order.
#include <nlohmann/json.hpp>

namespace korvanta::app {
using Json = nlohmann::ordered_json;
}  // namespace korvanta::app
