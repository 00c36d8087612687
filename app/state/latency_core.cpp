/*
 * Runs the core as a child process for the length of a measurement. start() writes the
 * configuration, launches the core, polls its ports through waitUntilListening() and drops the
 * file before returning. A false result can leave the core running, for instance when one port
 * stays closed, so stop() is needed after that too. The tasks work on members, so the object must
 * outlive them.
 */
#include "app/state/latency_core.h"

#include <QtGlobal>
#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#endif

#include <QCoroAbstractSocket>
#include <QCoroProcess>
#include <QCoroTimer>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace korvanta::app {
namespace {

using namespace std::chrono_literals;

constexpr auto kListenPollInterval = 50ms;

QCoro::Task<bool> acceptsConnection(quint16 port) {
  QTcpSocket socket;
  // Without this an application-wide proxy could take the loopback probe, and the result would not
  // tell whether the core listens.
  socket.setProxy(QNetworkProxy::NoProxy);
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  const bool connected = co_await qCoro(socket).waitForConnected(1000ms);
  socket.abort();
  co_return connected;
}

}  // namespace

LatencyCoreRun::LatencyCoreRun(std::filesystem::path coreFile) : coreFile_(std::move(coreFile)) {
  // The core's own output may repeat parts of the configuration, which holds secrets.
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.setStandardErrorFile(QProcess::nullDevice());
  process_.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_LINUX
  // A core must not outlive this process when it is killed before stop().
  process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
}

LatencyCoreRun::~LatencyCoreRun() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    // kill() only sends the request; this blocking wait, at most one second, lets the child end
    // before process_ is destroyed.
    process_.waitForFinished(1000);
  }
}

QCoro::Task<bool> LatencyCoreRun::start(const Json& config, std::vector<quint16> ports,
                                        std::chrono::milliseconds listenTimeout) {
  configFile_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + "/korvanta-latency-XXXXXX.json");
  // QTemporaryFile creates the file for its owner alone; said again, as it holds secrets.
  if (!configFile_->open() ||
      !configFile_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    qWarning() << "latency test: cannot write the core's configuration";
    configFile_.reset();
    co_return false;
  }
  const std::string text = config.dump();
  // The core opens the file by name in another process, so bytes left in this side's buffer would
  // be missing there. A short write counts as a failure.
  const bool written = configFile_->write(text.data(), static_cast<qint64>(text.size())) ==
                           static_cast<qint64>(text.size()) &&
                       configFile_->flush();
  if (!written) {
    qWarning() << "latency test: cannot write the core's configuration";
    configFile_.reset();
    co_return false;
  }
  process_.setProgram(QString::fromStdString(coreFile_.string()));
  process_.setArguments({"run", "-c", configFile_->fileName(), "-format", "json"});
  process_.start(QIODevice::NotOpen);
  const bool started = co_await qCoro(process_).waitForStarted(5000ms);
  bool listening = false;
  if (!started) {
    qWarning() << "latency test: the core did not start:" << process_.errorString();
  } else {
    auto waiting = waitUntilListening(std::move(ports), listenTimeout);
    listening = co_await std::move(waiting);
    if (!listening) qWarning() << "latency test: the core did not open its ports";
  }
  // Read by now (or never needed): the file goes at once.
  configFile_.reset();
  co_return listening;
}

// Ports are tried in order and an open one is not tried again: for two ports, `open` goes 0, 1, 2.
// The deadline is checked only after a failed try, so a port that accepts at once passes even when
// time is up, and the wait can run somewhat past `timeout`.
QCoro::Task<bool> LatencyCoreRun::waitUntilListening(std::vector<quint16> ports,
                                                     std::chrono::milliseconds timeout) {
  const QDeadlineTimer deadline(timeout);
  std::size_t open = 0;
  while (open < ports.size()) {
    // A core that has exited ends the wait at once instead of using up the timeout.
    if (process_.state() == QProcess::NotRunning) co_return false;
    auto trying = acceptsConnection(ports[open]);
    const bool accepted = co_await std::move(trying);
    if (accepted) {
      ++open;
      continue;
    }
    if (deadline.hasExpired()) co_return false;
    co_await QCoro::sleepFor(kListenPollInterval);
  }
  // The core may have exited after its last port answered, or another program may have answered in
  // its place.
  co_return process_.state() != QProcess::NotRunning;
}

QCoro::Task<> LatencyCoreRun::stop(std::chrono::milliseconds grace) {
  configFile_.reset();
  if (process_.state() == QProcess::NotRunning) co_return;
  process_.terminate();
  const bool ended = co_await qCoro(process_).waitForFinished(grace);
  if (ended) co_return;
  process_.kill();
  // Waits again after the kill, for up to five seconds, so that running() is normally false once
  // the task ends.
  co_await qCoro(process_).waitForFinished(5000ms);
}

}  // namespace korvanta::app
