/*
 * Walks a JSON document through Field values, each pairing a pointer into the document with the
 * path used in messages. A missing step yields a Field with a null value but a full path, so
 * lookups can be chained without tests in between. FieldReader's typed reads record violations in
 * the shared RuleReport and carry on, so one pass can collect many complaints. Fields own no JSON,
 * so the root must outlive them and stay unchanged.
 */
#include "tools/xray_rules/field_reader.h"

#include <charconv>

namespace korvanta::tools {
namespace {

constexpr std::uint64_t kMaxPort = 65535;

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t number = 0;
  const auto* end = text.data() + text.size();
  // from_chars stops at the first non-digit, so "80a" fails on stop != end. "-1" fails because the
  // target is unsigned, and a number beyond 64 bits sets error instead of wrapping.
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return number;
}

bool isPortNumber(std::string_view text) {
  // Trimming again here allows blanks around a dash: "1000 - 2000" is cut into "1000 " and "
  // 2000", and both halves pass.
  const auto number = decimal(trim(text));
  return number && *number <= kMaxPort;
}

// "53", "1000-2000", "80,443,8000-8080"; empty pieces are skipped and "env:" pieces are
// resolved by the core at start-up, so they are taken as given.
bool isPortListText(std::string_view text) {
  while (true) {
    const auto comma = text.find(',');
    // Without a comma, npos makes substr take the whole rest, so the last piece needs no special
    // case.
    const auto piece = trim(text.substr(0, comma));
    if (!piece.empty() && piece.find("env:") == std::string_view::npos) {
      // Only the first dash splits. "1-2-3" leaves "2-3" for the second half, which is no number,
      // and "-5" leaves an empty first half, so both are rejected.
      const auto dash = piece.find('-');
      const bool valid = dash == std::string_view::npos ? isPortNumber(piece)
                                                        : isPortNumber(piece.substr(0, dash)) &&
                                                              isPortNumber(piece.substr(dash + 1));
      if (!valid) return false;
    }
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

std::vector<std::string> splitCommaList(std::string_view text) {
  std::vector<std::string> items;
  while (true) {
    const auto comma = text.find(',');
    const auto piece = trim(text.substr(0, comma));
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) return items;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

void RuleReport::violation(const std::string& path, const std::string& reason) {
  violations.push_back(path + ": " + reason);
}

void RuleReport::warning(const std::string& path, const std::string& reason) {
  warnings.push_back(path + ": " + reason);
}

// The path is built before the value is looked up, so a complaint about a missing key can still
// name it. From the root, whose path is empty, member("routing") gives "routing", and
// member("rules") on that gives "routing.rules".
Field Field::member(std::string_view key) const {
  Field child{nullptr, path.empty() ? std::string(key) : path + "." + std::string(key)};
  if (value == nullptr || !value->is_object()) return child;
  const auto found = value->find(key);
  if (found != value->end() && !found->is_null()) child.value = &*found;
  return child;
}

Field Field::element(std::size_t index) const {
  // Index 2 of "routing.rules" becomes "routing.rules[2]", even when no such element exists.
  Field child{nullptr, path + "[" + std::to_string(index) + "]"};
  if (value == nullptr || !value->is_array() || index >= value->size()) return child;
  const Json& item = (*value)[index];
  if (!item.is_null()) child.value = &item;
  return child;
}

Field rootField(const Json& root) { return Field{root.is_null() ? nullptr : &root, ""}; }

std::string textOf(const Field& field) {
  return field.present() && field.value->is_string() ? field.value->get<std::string>() : "";
}

// Items that are not strings are skipped without a complaint, so a position in the result need not
// match the index in the JSON list.
std::vector<std::string> namesOf(const Field& field) {
  if (!field.present()) return {};
  if (field.value->is_string()) return splitCommaList(field.value->get_ref<const std::string&>());
  std::vector<std::string> names;
  if (field.value->is_array()) {
    for (const Json& item : *field.value) {
      if (item.is_string()) names.push_back(item.get<std::string>());
    }
  }
  return names;
}

std::string jsonTypeName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      return "object";
    case Json::value_t::array:
      return "array";
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "boolean";
    case Json::value_t::null:
      return "null";
    case Json::value_t::number_float:
      // The number's text is included because it explains the refusal: an integer field holding
      // 2.5 reports "expected an integer, got number 2.5".
      return "number " + value.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "number";
    default:
      return "unsupported value";
  }
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Dereferences field.value, so callers must have ruled out an absent field first. The root has an
// empty path and is shown as "(root)".
void FieldReader::typeError(const Field& field, std::string_view expected) {
  report_.violation(field.path.empty() ? "(root)" : field.path,
                    "expected " + std::string(expected) + ", got " + jsonTypeName(*field.value));
}

// The returned pointer borrows from the document. Null covers both an absent value and a wrong
// type, and only the latter leaves a violation.
const Json* FieldReader::object(const Field& field) {
  if (!field.present()) return nullptr;
  if (field.value->is_object()) return field.value;
  typeError(field, "an object");
  return nullptr;
}

const Json* FieldReader::array(const Field& field) {
  if (!field.present()) return nullptr;
  if (field.value->is_array()) return field.value;
  typeError(field, "a list");
  return nullptr;
}

std::optional<std::string> FieldReader::string(const Field& field) {
  if (!field.present()) return std::nullopt;
  if (field.value->is_string()) return field.value->get<std::string>();
  typeError(field, "a string");
  return std::nullopt;
}

std::optional<bool> FieldReader::boolean(const Field& field) {
  if (!field.present()) return std::nullopt;
  if (field.value->is_boolean()) return field.value->get<bool>();
  typeError(field, "a boolean");
  return std::nullopt;
}

std::optional<std::int64_t> FieldReader::integer(const Field& field, std::int64_t min,
                                                 std::int64_t max) {
  if (!field.present()) return std::nullopt;
  const Json& value = *field.value;
  // A fraction or exponent never decodes into an integer field, even "2.0".
  if (!value.is_number_integer()) {
    typeError(field, "an integer");
    return std::nullopt;
  }
  // Unsigned values are compared as unsigned, since one above the int64_t maximum would turn
  // negative if read as signed. That branch does not test min, so min must be zero or less and max
  // must not be negative. With the int16_t limits, 40000 exceeds 32767 and is reported.
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(max)
                        : value.get<std::int64_t>() >= min && value.get<std::int64_t>() <= max;
  if (!fits) {
    report_.violation(field.path, "integer " + value.dump() + " is out of range " +
                                      std::to_string(min) + ".." + std::to_string(max));
    return std::nullopt;
  }
  return value.get<std::int64_t>();
}

std::optional<std::uint64_t> FieldReader::unsignedInteger(const Field& field, std::uint64_t max) {
  if (!field.present()) return std::nullopt;
  const Json& value = *field.value;
  if (!value.is_number_integer()) {
    typeError(field, "an unsigned integer");
    return std::nullopt;
  }
  // The JSON parser stores a negative number as signed, so -1 passes the integer test above and is
  // reported here as out of range, not as a type error.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
    report_.violation(field.path, "unsigned integer " + value.dump() + " is out of range 0.." +
                                      std::to_string(max));
    return std::nullopt;
  }
  return value.get<std::uint64_t>();
}

std::vector<Field> FieldReader::objectList(const Field& field) {
  std::vector<Field> objects;
  const Json* list = array(field);
  if (list == nullptr) return objects;
  for (std::size_t i = 0; i < list->size(); ++i) {
    // element(i) keeps the original index in the path, so entries after a rejected one are still
    // named by their place in the document.
    const Field item = field.element(i);
    if (object(item) != nullptr) objects.push_back(item);
  }
  return objects;
}

std::optional<std::vector<std::string>> FieldReader::stringList(const Field& field) {
  const Json* list = array(field);
  if (list == nullptr) return std::nullopt;
  std::vector<std::string> items;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Field item = field.element(i);
    // A null element is kept as an empty string, while one of a wrong type is reported and
    // dropped, so the result can be shorter than the list.
    if (!item.present()) {
      items.emplace_back();
    } else if (auto text = string(item)) {
      items.push_back(*text);
    }
  }
  return items;
}

std::optional<std::vector<std::string>> FieldReader::stringOrList(const Field& field) {
  // This test must come first, because the lines below dereference field.value.
  if (!field.present()) return std::nullopt;
  if (field.value->is_string()) return splitCommaList(field.value->get_ref<const std::string&>());
  if (field.value->is_array()) return stringList(field);
  typeError(field, "a string or a list of strings");
  return std::nullopt;
}

void FieldReader::port(const Field& field) {
  if (!field.present()) return;
  const Json& value = *field.value;
  if (value.is_string()) {
    if (!isPortListText(value.get_ref<const std::string&>())) {
      report_.violation(field.path, "invalid port " + value.dump());
    }
    return;
  }
  if (!value.is_number_integer()) {
    typeError(field, "a port number or a port text");
    return;
  }
  // A negative number is not of the unsigned type, so this also rejects -1; 0 is accepted.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > kMaxPort) {
    report_.violation(field.path, "invalid port " + value.dump() + " (0..65535)");
  }
}

void FieldReader::stringMap(const Field& field) {
  const Json* map = object(field);
  if (map == nullptr) return;
  // The reads are made only for their complaints. A null member value counts as absent and so
  // passes.
  for (const auto& [key, item] : map->items()) string(field.member(key));
}

}  // namespace korvanta::tools
