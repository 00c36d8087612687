#pragma once

// The VPN channels answered by two services: the tunnel service (the privileged helper,
// the service of a process running as root, or the refusals when there is neither) and
// the proxy-only service the user's own process runs. The app sees one pair of channels.
//
//   - A "startVpn" whose options ask for proxyOnly goes to the proxy-only service, which is
//     opened on first use; any other start goes to the tunnel service. The service a start
//     went to holds the session.
//   - "stopVpn", "getStatus" and "getTraffic" go to the session's service; once a proxy-only
//     session is stopped the tunnel service holds it again.
//   - Every other call goes to the tunnel service.
//   - Events reach the app from the session's service only; a listen goes to both.
//
// Everything runs on the app's thread, as the messengers' replies and events do.

#include <functional>
#include <optional>
#include <string>

#include "channel/binary_messenger.h"

namespace korvanta {

class ProxyOnlyRouter final : public BinaryMessenger {
 public:
  // Opens the proxy-only service and returns the messenger that reaches it, or null with
  // `error` saying why (for the user) when it cannot run. The messenger must outlive the
  // router.
  using ServiceOpener = std::function<BinaryMessenger*(std::string& error)>;

  // The error code of a proxy-only start that found no service.
  static constexpr const char* kProxyServiceError = "PROXY_SERVICE_UNAVAILABLE";

  // `tunnel` must outlive the router.
  ProxyOnlyRouter(BinaryMessenger& tunnel, std::string methodChannel, std::string eventChannel,
                  ServiceOpener openProxyService);
  // Removes the event handlers it installed.
  ~ProxyOnlyRouter() override;
  ProxyOnlyRouter(const ProxyOnlyRouter&) = delete;
  ProxyOnlyRouter& operator=(const ProxyOnlyRouter&) = delete;

  void send(const std::string& channel, MessageBytes message, BinaryReply onReply = nullptr) override;
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

  // Whether the proxy-only service holds the session.
  bool proxySession() const { return proxySession_; }

 private:
  enum class Target { tunnel, proxy, session, sessionStop };

  // Where a call of the method channel goes; a tunnel start takes the session back.
  Target targetOf(const MessageBytes& message);
  void sendToProxy(MessageBytes message, BinaryReply onReply, bool stopsSession);
  BinaryMessenger* proxyService(std::string& error);
  void installEventHandlers();

  BinaryMessenger& tunnel_;
  const std::string methodChannel_;
  const std::string eventChannel_;
  ServiceOpener openProxyService_;
  BinaryMessenger* proxy_ = nullptr;
  bool proxySession_ = false;
  BinaryMessageHandler appEvents_;
  // The app's last "listen", sent again to a service opened after it.
  std::optional<MessageBytes> listen_;
};

}  // namespace korvanta
