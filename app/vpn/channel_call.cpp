/*
 * Turns failed channel replies into exceptions and exceptions into text, so callers handle host
 * errors like other failures.
 */
#include "app/vpn/channel_call.h"

#include "app/base/core/failure_texts.h"

namespace korvanta::app {

korvanta::EncodableValue successValueOf(const korvanta::MethodReply& reply,
                                        const std::string& method, const std::string& channel) {
  // The reply is const, so the caller gets a copy of the value. Whatever is neither success nor
  // error ends as not implemented.
  if (reply.isSuccess()) return reply.value;
  if (reply.isError()) throw PlatformException(reply.errorCode, reply.errorMessage);
  throw PlatformException(PlatformException::kNotImplemented,
                          "No implementation found for method " + method + " on channel " +
                              channel);
}

std::string describeException(std::exception_ptr failure) {
  return classifyFailure(failure).text;
}

}  // namespace korvanta::app
