/*
 * Finds the tun or tap device a profile names. The scan walks the raw text line by line, trims and
 * lowercases each line, and stops at the first match.
 */
#include "runner/vpn/openvpn_profile_scan.h"

namespace korvanta {

namespace {

std::string_view strip(std::string_view text, std::string_view leading, std::string_view trailing) {
  const std::size_t first = text.find_first_not_of(leading);
  if (first == std::string_view::npos) return {};
  text.remove_prefix(first);
  const std::size_t last = text.find_last_not_of(trailing);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string FindDevDirective(std::string_view profile) {
  std::size_t start = 0;
  while (start <= profile.size()) {
    std::size_t end = profile.find('\n', start);
    if (end == std::string_view::npos) end = profile.size();
    const std::string_view raw = profile.substr(start, end - start);
    start = end + 1;

    // Lowercasing a copy lets "DEV TAP" match and makes the returned value lowercase too.
    const std::string line = lowercase(strip(raw, " \t\r", " \t\r"));
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    // The blank after "dev" is required, so "dev-node x" is not taken for a device line.
    if (line.size() < 4 || line.compare(0, 3, "dev") != 0 || (line[3] != ' ' && line[3] != '\t'))
      continue;
    const std::string value(strip(std::string_view(line).substr(4), " \t", " \t\r"));
    // Other values do not end the scan: after "dev tun0", a later "dev tap" is still returned.
    if (value == "tun" || value == "tap") return value;
  }
  return {};
}

}  // namespace korvanta
