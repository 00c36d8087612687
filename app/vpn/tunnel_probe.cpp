/*
 * Runs one reachability check as a coroutine that logs as it goes and hands back a verdict with a
 * reason. The name lookup alone decides the verdict. When it gives nothing usable, the TCP targets
 * are tried one after another and their outcome is appended to the reason. Exceptions end up in
 * the result too, so the caller needs no handler.
 */
#include "app/vpn/tunnel_probe.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QTcpSocket>
#include <memory>

#include "app/vpn/channel_call.h"

namespace korvanta::app {

namespace {

// The wait on stateChanged may resume the coroutine inside the socket's own signal, where deleting
// the socket directly would destroy the sender while it is still emitting.
struct LaterDeleter {
  void operator()(QObject* object) const { object->deleteLater(); }
};

std::string target(const TcpProbeTarget& t) {
  return t.host.toStdString() + ":" + std::to_string(t.port);
}

// True when some target accepts a connection; each attempt is logged.
QCoro::Task<bool> anyTcpTargetReachable(const TunnelProbeSettings& settings,
                                        const std::function<void(const std::string&)>& log) {
  for (const TcpProbeTarget& t : settings.tcpTargets) {
    std::unique_ptr<QTcpSocket, LaterDeleter> socket(new QTcpSocket());
    // Waits for the outcome itself: a refusal ends the attempt at once rather than at the
    // limit.
    socket->connectToHost(t.host, t.port);
    // One deadline covers the whole attempt, however many state changes wake the loop: with 5000
    // ms, a change after 1200 ms leaves 3800 ms for the next wait.
    const QDeadlineTimer deadline(settings.tcpLimit);
    while (socket->state() != QAbstractSocket::ConnectedState &&
           socket->state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
      co_await qCoro(socket.get(), &QAbstractSocket::stateChanged,
                     std::chrono::milliseconds(deadline.remainingTime()));
    }
    const bool connected = socket->state() == QAbstractSocket::ConnectedState;
    if (connected) {
      socket->abort();
      log("[VPN-PROBE] TCP OK via " + target(t));
      co_return true;
    }
    // A socket that has reported no error still holds UnknownSocketError, which here means the
    // deadline passed. Read before abort(), which resets the socket.
    const std::string error = socket->error() == QAbstractSocket::UnknownSocketError
                                  ? "timed out after " + std::to_string(settings.tcpLimit.count()) + " ms"
                                  : socket->errorString().toStdString();
    socket->abort();
    log("[VPN-PROBE] TCP " + target(t) + " failed: " + error);
  }
  co_return false;
}

}  // namespace

// Both parameters are taken by value so they live in the coroutine frame across suspensions; the
// TCP helper can then borrow them by reference.
QCoro::Task<TunnelProbeResult> runTunnelProbe(TunnelProbeSettings settings,
                                              std::function<void(const std::string&)> log) {
  TunnelProbeResult result;
  try {
    log("[VPN-PROBE] step 1: resolve " + settings.host + " through system DNS");
    const QString host = QString::fromStdString(settings.host);
    HostLookupResult lookup;
    // Separate statements: g++ 12 mishandles co_await inside a conditional expression.
    if (settings.resolver) {
      lookup = co_await settings.resolver(host, settings.dnsLimit);
    } else {
      lookup = co_await lookUpHost(host, settings.dnsLimit);
    }
    if (lookup.error) {
      const std::string error = lookup.error->toStdString();
      result.reason = "DNS lookup failed: " + error;
      log("[VPN-PROBE] DNS FAILED: " + error);
    } else if (lookup.addresses.empty() || lookup.addresses.front().isLoopback()) {
      result.reason = "DNS returned no usable address";
    } else {
      log("[VPN-PROBE] DNS OK -> " + lookup.addresses.front().toString().toStdString());
      result.reachable = true;
    }

    if (!result.reachable) {
      log("[VPN-PROBE] step 2: fallback TCP probe (bypasses DNS)");
      // Only a usable DNS answer verifies the tunnel; this step only explains the failure.
      if (co_await anyTcpTargetReachable(settings, log)) {
        result.reason +=
            " (but raw TCP still reachable — the tunnel carries traffic, DNS resolution is what "
            "is broken)";
      } else {
        result.reason += " (raw TCP unreachable too — the whole tunnel is down)";
      }
    }
  } catch (...) {
    // An escaping exception would leave probing_ set in VpnManager::probeTunnel, and later probes
    // would return at once.
    result.reachable = false;
    result.reason = describeException(std::current_exception());
  }
  co_return result;
}

}  // namespace korvanta::app
