#include "app/state/latency_probe.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

namespace korvanta::app {
namespace {

// The Host header: an IPv6 literal goes in brackets.
QByteArray hostHeader(const std::string& address, int port) {
  const bool ipv6 = address.find(':') != std::string::npos && address.front() != '[';
  const std::string host = ipv6 ? "[" + address + "]" : address;
  return QByteArray::fromStdString(host + ":" + std::to_string(port));
}

// A raw socket rather than QNetworkAccessManager: the connect and response limits are
// separate phases here, and Qt's HTTP stack does not say when a body-less request has
// connected. It also keeps the measurement off any application proxy.
class Exchange : public QObject {
  Q_OBJECT

 public:
  Exchange(const std::string& address, int port, LatencyProbeTimeouts timeouts)
      : timeouts_(timeouts),
        request_("GET / HTTP/1.1\r\nHost: " + hostHeader(address, port) +
                 "\r\nAccept: */*\r\nConnection: close\r\n\r\n") {
    socket_.setProxy(QNetworkProxy::NoProxy);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);  // a coarse timer may end a phase early
    connect(&timer_, &QTimer::timeout, this, &Exchange::finish);
    connect(&socket_, &QTcpSocket::connected, this, [this] {
      connected_ = true;
      timer_.start(timeouts_.response);
      socket_.write(request_);
    });
    connect(&socket_, &QTcpSocket::readyRead, this, [this] {
      head_ += socket_.readAll();
      if (head_.contains("\r\n\r\n")) finish();
    });
    connect(&socket_, &QTcpSocket::errorOccurred, this, &Exchange::finish);
    connect(&socket_, &QTcpSocket::disconnected, this, &Exchange::finish);
    address_ = QString::fromStdString(address);
    port_ = static_cast<quint16>(port);
  }

  void start() {
    timer_.start(timeouts_.connect);
    socket_.connectToHost(address_, port_);
  }
  bool everConnected() const { return connected_; }

 signals:
  void finished();

 private:
  void finish() {
    if (done_) return;
    done_ = true;
    timer_.stop();
    socket_.abort();
    // Queued: the awaiting coroutine ends the exchange's life, which must not happen
    // inside one of the socket's own signals.
    QMetaObject::invokeMethod(this, &Exchange::finished, Qt::QueuedConnection);
  }

  LatencyProbeTimeouts timeouts_;
  QByteArray request_;
  QString address_;
  quint16 port_ = 0;
  QTcpSocket socket_;
  QTimer timer_;
  QByteArray head_;
  bool done_ = false;
  bool connected_ = false;
};

}  // namespace

QCoro::Task<int> measureLatency(std::string address, int port, LatencyProbeTimeouts timeouts) {
  QElapsedTimer stopwatch;
  stopwatch.start();
  bool reached = false;
  try {
    if (!address.empty() && port > 0 && port <= 65535) {
      Exchange exchange(address, port, timeouts);
      exchange.start();
      co_await qCoro(&exchange, &Exchange::finished);
      reached = exchange.everConnected();
    }
  } catch (...) {
    // Reached or not, as far as it got.
  }
  if (!reached) co_return kUnreachable;
  co_return static_cast<int>(stopwatch.elapsed());
}

}  // namespace korvanta::app

#include "latency_probe.moc"
