#pragma once
// Output in the core's log format: "2026/01/02 15:04:05.123456 [Warning] text" and access
// lines "… from SOURCE accepted DESTINATION [INBOUND >> OUTBOUND]". Every line is flushed
// at once, since the host reads the output through a pipe as it comes.
#include <cstdio>
#include <string>
#include <string_view>

namespace korvanta::tools {

// The current local time as "2006/01/02 15:04:05.000000".
std::string logTimestamp();

void writeLine(std::FILE* out, std::string_view line, bool flush = true);

// `severity` is one of "Debug", "Info", "Warning", "Error".
void logMessage(std::string_view severity, std::string_view text);

std::string accessLine(std::string_view source, std::string_view destination,
                       std::string_view inboundTag, std::string_view outboundTag);

}  // namespace korvanta::tools
