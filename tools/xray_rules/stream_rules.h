#pragma once
// Rules for "streamSettings": transport names, the security layer, TLS and REALITY.
#include <string>

#include "tools/xray_rules/field_reader.h"

namespace korvanta::tools {

enum class StreamSide { Inbound, Outbound };

// What the rest of the checks need to know about a stream, in the core's spelling:
// network "tcp", "ws", "grpc", "httpupgrade", "xhttp", "kcp" or "hysteria" (empty when
// the configured name was refused); security "none", "tls" or "reality" (empty when
// refused).
struct StreamSummary {
  std::string network = "tcp";
  std::string security = "none";

  bool secured() const { return security == "tls" || security == "reality"; }
};

StreamSummary checkStreamSettings(FieldReader& reader, const Field& stream, StreamSide side);

}  // namespace korvanta::tools
