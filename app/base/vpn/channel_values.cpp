/*
 * Converts between JSON and channel values by walking the tree, one recursive call per nested
 * item, so the result is a separate copy. The way back does not restore everything: binary and
 * discarded JSON become null, and an unsigned number turned into a double returns as a
 * floating-point number.
 */
#include "app/base/vpn/channel_values.h"

#include <cstdint>
#include <limits>

namespace korvanta::app {

namespace {

// Picks the narrowest type by value: 2147483647 becomes an int32, 2147483648 an int64. The
// receiver of a field must therefore accept both widths.
EncodableValue integerValue(std::int64_t number) {
  if (number >= std::numeric_limits<std::int32_t>::min() &&
      number <= std::numeric_limits<std::int32_t>::max())
    return EncodableValue(static_cast<std::int32_t>(number));
  return EncodableValue(number);
}

}  // namespace

EncodableValue toEncodable(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return EncodableValue();
    case Json::value_t::boolean:
      return EncodableValue(value.get<bool>());
    case Json::value_t::number_integer:
      return integerValue(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto number = value.get<std::uint64_t>();
      // Checked before the cast, which would otherwise turn 9223372036854775808 into a negative
      // number. The double used instead may lose low digits.
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return integerValue(static_cast<std::int64_t>(number));
      return EncodableValue(static_cast<double>(number));
    }
    case Json::value_t::number_float:
      return EncodableValue(value.get<double>());
    case Json::value_t::string:
      return EncodableValue(value.get<std::string>());
    case Json::value_t::binary:
      return EncodableValue();
    case Json::value_t::array: {
      EncodableList list;
      list.reserve(value.size());
      for (const auto& item : value) list.push_back(toEncodable(item));
      return EncodableValue(std::move(list));
    }
    case Json::value_t::object: {
      EncodableMap map;
      for (const auto& [key, item] : value.items()) map.emplace(key, toEncodable(item));
      return EncodableValue(std::move(map));
    }
  }
  return EncodableValue();
}

Json toJson(const EncodableValue& value) {
  return std::visit(
      [](const auto& held) -> Json {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          // Started as an explicit array, because a default Json is null and an empty list would
          // then come back as null instead of [].
          Json list = Json::array();
          for (const auto& item : held) list.push_back(toJson(item));
          return list;
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          Json object = Json::object();
          for (const auto& [key, item] : held) object[key] = toJson(item);
          return object;
        } else {
          // The other alternatives go straight to Json's constructor, so a type added to the
          // variant must convert to Json or this does not compile.
          return Json(held);
        }
      },
      value.variant());
}

}  // namespace korvanta::app
