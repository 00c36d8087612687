#pragma once
// Cheap construction of the outbound objects: a subscription builds thousands of them, and
// Json's operator[] searches the members and grows the storage one step at a time. These
// helpers reserve the final size and append members whose keys are known to be new.
#include <string_view>
#include <utility>

#include "app/base/core/json.h"

namespace korvanta::app::json_build {

inline Json object(std::size_t memberCount) {
  Json value(Json::value_t::object);
  value.get_ref<Json::object_t&>().reserve(memberCount);
  return value;
}

// Appends a member; the caller guarantees `key` is not present yet.
inline void add(Json& object, std::string_view key, Json value) {
  object.get_ref<Json::object_t&>().emplace_back(std::string(key), std::move(value));
}

// A one-element array.
inline Json single(Json element) {
  Json value(Json::value_t::array);
  auto& items = value.get_ref<Json::array_t&>();
  items.reserve(1);
  items.push_back(std::move(element));
  return value;
}

}  // namespace korvanta::app::json_build
