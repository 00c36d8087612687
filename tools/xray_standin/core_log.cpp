/*
 * Builds timestamped log and access lines and writes lines to a C stream. logMessage formats and
 * prints to stdout in one step, while accessLine just returns its text, leaving the caller to pick
 * the stream for writeLine.
 */
#include "tools/xray_standin/core_log.h"

#include <sys/time.h>

#include <ctime>

namespace korvanta::tools {

std::string logTimestamp() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
  // Continues where strftime stopped, after 19 characters for a four-digit year. The zero padding
  // keeps fractions aligned: 42 microseconds become ".000042".
  std::snprintf(text + length, sizeof text - length, ".%06ld", static_cast<long>(now.tv_usec));
  return text;
}

void writeLine(std::FILE* out, std::string_view line, bool flush) {
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  if (flush) std::fflush(out);
}

void logMessage(std::string_view severity, std::string_view text) {
  std::string line = logTimestamp();
  line.append(" [").append(severity).append("] ").append(text);
  writeLine(stdout, line);
}

std::string accessLine(std::string_view source, std::string_view destination,
                       std::string_view inboundTag, std::string_view outboundTag) {
  std::string line = logTimestamp();
  line.append(" from ").append(source).append(" accepted ").append(destination);
  line.append(" [").append(inboundTag).append(" >> ").append(outboundTag).append("]");
  return line;
}

}  // namespace korvanta::tools
