/*
 * Defines the copy, move and destroy operations of EncodableValue in one place; a moved-from value
 * keeps its old type, not null.
 */
#include "channel/encodable_value.h"

namespace korvanta {

EncodableValue::EncodableValue(const EncodableValue& other) = default;
EncodableValue::EncodableValue(EncodableValue&& other) noexcept = default;
EncodableValue& EncodableValue::operator=(const EncodableValue& other) = default;
EncodableValue& EncodableValue::operator=(EncodableValue&& other) noexcept = default;
EncodableValue::~EncodableValue() = default;

}  // namespace korvanta
