#include "cli/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <stdexcept>

namespace korvanta::cli {
namespace {

int stopPipe[2] = {-1, -1};

extern "C" void onStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(stopPipe[1], &byte, 1);
}

}  // namespace

// A signal handler may do next to nothing: it writes a byte to a pipe whose read end the
// event loop watches.
StopSignals::StopSignals() {
  if (::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, this);
  watcher_ = notifier;
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    while (::read(stopPipe[0], buffer, sizeof buffer) > 0) {
    }
    emit stopRequested();
  });
}

StopSignals::~StopSignals() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  delete watcher_;
  ::close(stopPipe[0]);
  ::close(stopPipe[1]);
}

}  // namespace korvanta::cli
