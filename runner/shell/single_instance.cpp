/*
 * Acts as client first and as server second, over one socket path. The constructor only wires the
 * handler; nothing listens until claim() runs. claim() passes a show request to whoever answers,
 * or else starts listening, and from then on the handler turns such requests into
 * activationRequested().
 */
#include "single_instance.h"

#include <QLocalSocket>

namespace korvanta::shell {

namespace {
constexpr int kConnectWaitMs = 500;
constexpr QByteArrayView kShowRequest = "show\n";
}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& folder, QObject* parent)
    : QObject(parent), socketPath_(QString::fromStdString((folder / "instance.sock").string())) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    // One signal can stand for several waiting peers, so the queue is emptied.
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (peer->readAll().contains("show")) emit activationRequested();
        peer->disconnectFromServer();
      });
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
}

bool SingleInstance::claim() {
  QLocalSocket probe;
  probe.connectToServer(socketPath_);
  if (probe.waitForConnected(kConnectWaitMs)) {
    probe.write(kShowRequest.data(), kShowRequest.size());
    probe.waitForBytesWritten(kConnectWaitMs);
    probe.disconnectFromServer();
    return false;
  }
  // Nobody answers: a socket file left by a crashed run is stale.
  QLocalServer::removeServer(socketPath_);
  // Access options take effect when the socket is created, so they are set before listen().
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  return server_.listen(socketPath_);
}

}  // namespace korvanta::shell
