#pragma once
// Awaiting a method call on the VPN channel from a coroutine. A call the host answers with
// an error, or does not know, raises PlatformException.
#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/base/core/app_exception.h"
#include "channel/method_channel.h"

namespace korvanta::app {

// `co_await MethodCallAwaiter{channel, "stopVpn"}` gives the reply, whatever its kind. The
// channel's messenger must deliver the reply on the thread that awaits.
//
// With an `owner`, a reply that arrives once the owner is gone is dropped and the waiting
// coroutine is never resumed: an object that ends with calls in flight (the app closing
// while a connect waits for the host) is not run into after its end.
struct MethodCallAwaiter {
  korvanta::MethodChannel& channel;
  std::string method;
  korvanta::EncodableValue arguments;
  korvanta::MethodReply reply;
  std::optional<std::weak_ptr<const void>> owner;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    channel.invokeMethod(method, arguments,
                         [this, waiting, owner = owner](const korvanta::MethodReply& r) {
                           if (owner && owner->expired()) return;
                           reply = r;
                           waiting.resume();
                         });
  }
  korvanta::MethodReply await_resume() { return std::move(reply); }
};

inline MethodCallAwaiter callMethod(korvanta::MethodChannel& channel, std::string method,
                                    korvanta::EncodableValue arguments = {}) {
  return MethodCallAwaiter{channel, std::move(method), std::move(arguments), {}, std::nullopt};
}

// As above, resumed only while `owner` (when given) lives.
inline MethodCallAwaiter callMethod(korvanta::MethodChannel& channel,
                                    std::optional<std::weak_ptr<const void>> owner,
                                    std::string method, korvanta::EncodableValue arguments = {}) {
  return MethodCallAwaiter{channel, std::move(method), std::move(arguments), {}, std::move(owner)};
}

// The success value of a reply; throws PlatformException for an error or not implemented.
korvanta::EncodableValue successValueOf(const korvanta::MethodReply& reply,
                                        const std::string& method, const std::string& channel);

// The text form used in logs and error states: an AppException's toString, a
// PlatformException's text, any other exception's what().
std::string describeException(std::exception_ptr failure);

}  // namespace korvanta::app
