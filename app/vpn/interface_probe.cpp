/*
 * Asks the host once for the outbound network interface and answers later calls from the cached
 * outcome. Failures are logged and not thrown.
 */
#include "app/vpn/interface_probe.h"

#include <QDebug>

#include "app/vpn/channel_call.h"

namespace korvanta::app {

namespace {

// For " eth0\n" the first kept index is 1 and the last is 4, so four characters remain: "eth0".
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

}  // namespace

QCoro::Task<std::optional<std::string>> InterfaceProbe::detect() {
  // Copies: QCoro's co_return moves from what it is given, and the cache must stay.
  if (probed_) co_return std::optional<std::string>(cached_);
  // Set before the wait, so a second call made meanwhile sends no second request and returns
  // `cached_` as it stands. A failed probe is not repeated either.
  probed_ = true;
  const korvanta::MethodReply reply = co_await callMethod(channel_, owner_, "detectOutboundInterface");
  if (reply.isSuccess()) {
    // A non-string or blank answer counts as no name and leaves `cached_` untouched.
    const std::string name = reply.value.isString() ? trimmed(reply.value.asString()) : "";
    if (!name.empty()) {
      cached_ = name;
      qDebug().noquote() << "physical adapter detected:" << QString::fromStdString(name);
    }
  } else {
    const std::string error =
        reply.isError() ? PlatformException::describe(reply.errorCode, reply.errorMessage)
                        : "not implemented";
    qDebug().noquote() << "detectOutboundInterface failed:" << QString::fromStdString(error);
  }
  co_return std::optional<std::string>(cached_);
}

}  // namespace korvanta::app
