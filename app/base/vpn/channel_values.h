#pragma once

// JSON values as channel values and back, for the requests the app sends to the host and
// the replies and events it reads. Integers that fit 32 bits travel as int32 (as the
// codec itself would choose), larger ones as int64; unsigned values above the int64
// range become doubles.

#include "app/base/core/json.h"
#include "channel/encodable_value.h"

namespace korvanta::app {

EncodableValue toEncodable(const Json& value);
Json toJson(const EncodableValue& value);

}  // namespace korvanta::app
