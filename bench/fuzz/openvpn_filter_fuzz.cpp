// Feeds arbitrary bytes as an OpenVPN profile to the host's preparation (size, device and
// role checks, the allow-list filter). Besides not crashing, what it hands OpenVPN must be
// a fixed point: filtering it again keeps every line and drops nothing, so no line of the
// output is read differently the second time (a block boundary, a quote, a mark) than the
// first time it was judged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runner/vpn/openvpn_directive_filter.h"
#include "runner/vpn/openvpn_profile_prepare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const korvanta::PreparedProfile prepared = korvanta::PrepareOpenVpnProfile(text);
  if (!prepared.usable()) {
    if (!prepared.text.empty()) std::abort();
    return 0;
  }
  const korvanta::FilteredProfile again = korvanta::FilterOpenVpnProfile(prepared.text);
  if (again.refused() || !again.dropped.empty() || again.text != prepared.text) std::abort();
  return 0;
}
