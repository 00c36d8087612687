#include "app/vpn/channel_call.h"

#include "app/base/core/app_exception.h"

namespace korvanta::app {

korvanta::EncodableValue successValueOf(const korvanta::MethodReply& reply,
                                        const std::string& method, const std::string& channel) {
  if (reply.isSuccess()) return reply.value;
  if (reply.isError()) throw PlatformException(reply.errorCode, reply.errorMessage);
  throw PlatformException(PlatformException::kNotImplemented,
                          "No implementation found for method " + method + " on channel " +
                              channel);
}

std::string describeException(std::exception_ptr failure) {
  if (!failure) return "";
  try {
    std::rethrow_exception(failure);
  } catch (const AppException& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace korvanta::app
