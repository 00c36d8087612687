#pragma once
// The top-level members of a VMess link's JSON payload that the reader uses, read in one
// streaming pass: no document tree is built and nested values are only skipped, so a huge
// or deeply nested payload costs no more than its scan.
#include <cstdint>
#include <string>
#include <string_view>

namespace korvanta::app {

struct VmessMember {
  enum class Kind { absent, null, boolean, integer, unsignedInteger, floating, string, container };
  Kind kind = Kind::absent;
  std::string text;  // the content of a string
  std::int64_t integer = 0;
  std::uint64_t unsignedInteger = 0;
  double floating = 0;

  // Absent and JSON null both mean "not given".
  bool given() const { return kind != Kind::absent && kind != Kind::null; }
};

struct VmessPayload {
  VmessMember add, address, port, id, uuid, aid, scy, type, net, tls, sni, host, path, ps, mode;
};

// Parses `json` strictly (the whole text must be one JSON value). Throws
// nlohmann::json::parse_error for invalid JSON and std::invalid_argument when the value is
// not an object. A member given twice keeps its last value.
VmessPayload readVmessPayload(std::string_view json);

}  // namespace korvanta::app
