#pragma once

// One messenger over several: each channel name goes to the messenger it was routed to,
// every other name to the default one. The window uses it to reach the VPN channels in
// the privileged helper and the tray channel in its own process through one messenger.

#include <map>
#include <string>

#include "channel/binary_messenger.h"

namespace korvanta {

class RoutingMessenger final : public BinaryMessenger {
 public:
  // The messengers must outlive this one.
  explicit RoutingMessenger(BinaryMessenger& fallback) : fallback_(fallback) {}

  // Set up before the first use; not thread-safe against send().
  void route(const std::string& channel, BinaryMessenger& messenger) { routes_[channel] = &messenger; }

  void send(const std::string& channel, MessageBytes message, BinaryReply onReply = nullptr) override {
    target(channel).send(channel, std::move(message), std::move(onReply));
  }
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    target(channel).setMessageHandler(channel, std::move(handler));
  }

 private:
  BinaryMessenger& target(const std::string& channel) const {
    const auto found = routes_.find(channel);
    return found == routes_.end() ? fallback_ : *found->second;
  }

  BinaryMessenger& fallback_;
  std::map<std::string, BinaryMessenger*, std::less<>> routes_;
};

}  // namespace korvanta
