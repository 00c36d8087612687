#include "app/vpn/proxy_switch.h"

#include "app/vpn/channel_call.h"

namespace korvanta::app {

namespace {

// A switch that failed on the host is reported as false, like one that did not happen.
bool switched(const korvanta::MethodReply& reply) {
  return reply.isSuccess() && reply.value.isBool() && reply.value.asBool();
}

}  // namespace

QCoro::Task<ProxySwitch> ProxySwitcher::enable() {
  korvanta::EncodableMap arguments;
  arguments["socksHost"] = kLocalHost;
  arguments["socksPort"] = kSocksPort;
  arguments["httpHost"] = kLocalHost;
  arguments["httpPort"] = kHttpPort;
  const korvanta::MethodReply reply =
      co_await callMethod(channel_, owner_, "setSystemProxy", std::move(arguments));
  if (reply.isError() && reply.errorCode == kUnsupportedDesktopCode) co_return ProxySwitch::unsupportedDesktop;
  co_return switched(reply) ? ProxySwitch::switched : ProxySwitch::failed;
}

QCoro::Task<bool> ProxySwitcher::disable() {
  const korvanta::MethodReply reply = co_await callMethod(channel_, owner_, "clearSystemProxy");
  co_return switched(reply);
}

}  // namespace korvanta::app
