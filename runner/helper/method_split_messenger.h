#pragma once

// One method channel answered in two places: calls of the named methods go to `local`,
// every other message of that channel, and all traffic of other channels, to `remote`.
// The window and korvanta-cli reach the helper's VPN service through it while the
// system proxy switch, which belongs to the user's desktop, is served in their own
// process. A message that does not decode as a method call goes to `remote`, which
// answers it as the codec says.

#include <set>
#include <string>

#include "channel/binary_messenger.h"

namespace korvanta {

class MethodSplitMessenger final : public BinaryMessenger {
 public:
  // Both messengers must outlive this one.
  MethodSplitMessenger(BinaryMessenger& remote, BinaryMessenger& local, std::string channel,
                       std::set<std::string, std::less<>> localMethods);

  void send(const std::string& channel, MessageBytes message, BinaryReply onReply = nullptr) override;
  // Handlers are the remote end's: the local methods are only ever called.
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  bool goesLocal(const std::string& channel, const MessageBytes& message) const;

  BinaryMessenger& remote_;
  BinaryMessenger& local_;
  const std::string channel_;
  const std::set<std::string, std::less<>> localMethods_;
};

}  // namespace korvanta
