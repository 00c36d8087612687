/*
 * Turns the two system proxy method calls into SystemProxy operations and hands the outcome to the
 * call's result. AnswerSystemProxyCall picks the operation by method name; for a switch it reads
 * the endpoints through ReadProxyEndpoints, which fills gaps with local defaults, and checks the
 * desktop before changing anything.
 */
#include "runner/net/system_proxy_call.h"

#include "channel/channel_args.h"

namespace korvanta {

namespace {

constexpr const char* kArgsError = "ARGS";
constexpr const char* kUnsupportedDesktopText = "当前桌面不支持自动设置系统代理";
constexpr const char* kDefaultProxyHost = "127.0.0.1";
constexpr int kDefaultSocksPort = 10808;
constexpr int kDefaultHttpPort = 10809;

std::string hostOrDefault(std::string host) {
  return host.empty() ? std::string(kDefaultProxyHost) : host;
}

int portOrDefault(int port, int fallback) { return port >= 1 && port <= 65535 ? port : fallback; }

}  // namespace

bool IsSystemProxyMethod(std::string_view method) {
  return method == kSetSystemProxyMethod || method == kClearSystemProxyMethod;
}

std::optional<ProxyEndpoints> ReadProxyEndpoints(const EncodableValue& arguments) {
  // Only a null value is refused. An empty host or an out-of-range port inside the arguments is
  // replaced, so a SOCKS port of 70000 becomes 10808.
  if (arguments.isNull()) return std::nullopt;
  return ProxyEndpoints{hostOrDefault(readStringArgument(arguments, "socksHost")),
                        portOrDefault(readIntArgument(arguments, "socksPort"), kDefaultSocksPort),
                        hostOrDefault(readStringArgument(arguments, "httpHost")),
                        portOrDefault(readIntArgument(arguments, "httpPort"), kDefaultHttpPort)};
}

bool AnswerSystemProxyCall(SystemProxy& proxy, const MethodCall& call, const MethodResult& result) {
  // Clearing reads no arguments and skips the desktop check; with no backup held it answers true.
  if (call.method == kClearSystemProxyMethod) {
    result.success(proxy.ClearSystemProxy());
    return true;
  }
  if (call.method != kSetSystemProxyMethod) return false;
  const std::optional<ProxyEndpoints> endpoints = ReadProxyEndpoints(call.arguments);
  if (!endpoints) {
    result.error(kArgsError, "Missing arguments");
    return true;
  }
  // Said as such rather than as a plain false: the user is told once, and why.
  if (!proxy.DesktopSupported()) {
    result.error(std::string(kUnsupportedDesktopError), kUnsupportedDesktopText);
    return true;
  }
  result.success(proxy.SetSystemProxy(endpoints->socksHost, endpoints->socksPort,
                                      endpoints->httpHost, endpoints->httpPort));
  return true;
}

}  // namespace korvanta
