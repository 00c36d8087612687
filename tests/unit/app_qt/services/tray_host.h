#pragma once
// The host's side of "com.korvanta/tray" for tests: it records every call and answers
// success, or an error while `failing`.
#include <string>
#include <vector>

#include "app/services/tray_service.h"
#include "channel/method_channel.h"

namespace korvanta::app::test_support {

struct TrayHost {
  explicit TrayHost(korvanta::BinaryMessenger& hostEnd) : channel(hostEnd, TrayService::kChannel) {
    channel.setMethodCallHandler(
        [this](const korvanta::MethodCall& call, korvanta::MethodResult result) {
          calls.push_back(call);
          if (failing)
            result.error("NOT_READY", "tray is not ready");
          else
            result.success();
        });
  }
  std::vector<std::string> states() const {
    std::vector<std::string> out;
    for (const auto& call : calls)
      if (call.method == "setVpnState") out.push_back(call.arguments.asMap().at("state").asString());
    return out;
  }
  korvanta::MethodChannel channel;
  std::vector<korvanta::MethodCall> calls;
  bool failing = false;
};

}  // namespace korvanta::app::test_support
