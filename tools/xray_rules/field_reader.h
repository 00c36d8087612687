#pragma once
// Reads configuration values with the type rules of the core's JSON decoder: a value of
// the wrong JSON type is a violation, an absent key or an explicit null leaves the
// default (empty string, zero, false, empty list), unknown keys are never looked at.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvanta::tools {

using Json = nlohmann::ordered_json;

// Violations make the core refuse to start; warnings are settings it silently ignores.
struct RuleReport {
  std::vector<std::string> violations;
  std::vector<std::string> warnings;

  void violation(const std::string& path, const std::string& reason);
  void warning(const std::string& path, const std::string& reason);
};

// One value of the configuration together with the path the complaint names.
// `value` is null when the key is missing, holds JSON null, or the parent is no object.
struct Field {
  const Json* value = nullptr;
  std::string path;

  bool present() const { return value != nullptr; }
  Field member(std::string_view key) const;
  Field element(std::size_t index) const;
};

Field rootField(const Json& root);

// Quiet reads for rules that span sections, whose types the sections already checked:
// the text of a string (else ""), and the items of a list or comma-separated string.
std::string textOf(const Field& field);
std::vector<std::string> namesOf(const Field& field);
std::string jsonTypeName(const Json& value);
std::string inQuotes(std::string_view text);

class FieldReader {
 public:
  explicit FieldReader(RuleReport& report) : report_(report) {}

  RuleReport& report() { return report_; }

  // Each returns nothing when the value is absent or of the wrong type; only the
  // wrong type is recorded.
  const Json* object(const Field& field);
  const Json* array(const Field& field);
  std::optional<std::string> string(const Field& field);
  std::optional<bool> boolean(const Field& field);
  std::optional<std::int64_t> integer(const Field& field, std::int64_t min, std::int64_t max);
  std::optional<std::uint64_t> unsignedInteger(const Field& field, std::uint64_t max = UINT32_MAX);

  // The elements of a list that are objects; other elements are type errors.
  std::vector<Field> objectList(const Field& field);
  // A list of strings (null elements read as empty strings).
  std::optional<std::vector<std::string>> stringList(const Field& field);
  // The core's "string list" type: a list of strings, or one string of
  // comma-separated items.
  std::optional<std::vector<std::string>> stringOrList(const Field& field);
  // The core's port type: a number 0..65535 or a text such as "53", "1000-2000,443".
  void port(const Field& field);
  // An object whose every member value is a string (HTTP headers).
  void stringMap(const Field& field);

 private:
  void typeError(const Field& field, std::string_view expected);

  RuleReport& report_;
};

}  // namespace korvanta::tools
