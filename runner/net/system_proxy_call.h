#pragma once

// The VPN channel's two system proxy methods answered with a SystemProxy: the host's
// dispatcher serves them when it runs in the user's process, the user's own process
// serves them when the privileged helper runs the rest.
//   "setSystemProxy" {socksHost, socksPort, httpHost, httpPort} -> bool (switched), or
//                    the error UNSUPPORTED_DESKTOP on a desktop it cannot switch
//   "clearSystemProxy"                                          -> bool (restored)

#include <optional>
#include <string_view>

#include "channel/encodable_value.h"
#include "channel/method_call.h"
#include "channel/method_result.h"
#include "runner/net/system_proxy.h"

namespace korvanta {

inline constexpr std::string_view kSetSystemProxyMethod = "setSystemProxy";
inline constexpr std::string_view kClearSystemProxyMethod = "clearSystemProxy";
inline constexpr std::string_view kUnsupportedDesktopError = "UNSUPPORTED_DESKTOP";

bool IsSystemProxyMethod(std::string_view method);

// The endpoints a "setSystemProxy" call asks for: an empty host reads as 127.0.0.1, a
// port outside 1..65535 as 10808 (SOCKS) or 10809 (HTTP). None when the call carries no
// arguments at all.
std::optional<ProxyEndpoints> ReadProxyEndpoints(const EncodableValue& arguments);

// Answers `call` when it is one of the two methods (a call without arguments to
// "setSystemProxy" gets the error ARGS "Missing arguments"); false, leaving `result`
// unanswered, for any other method.
bool AnswerSystemProxyCall(SystemProxy& proxy, const MethodCall& call, const MethodResult& result);

}  // namespace korvanta
