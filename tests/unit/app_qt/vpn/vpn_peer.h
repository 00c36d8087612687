#pragma once
// The real host VPN service on the in-memory OS layer for app and window tests, on a
// messenger pair of its own or on the host end of the app's assembly. Every method the
// app calls is recorded in order.
#include "runner/vpn/vpn_host.h"
#include "tests/unit/host/vpn/vpn_test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/vpn/qt_task_runner.h"
#include "channel/in_process_messenger.h"
#include "channel/standard_method_codec.h"
#include "tests/unit/app_qt/api/scripted_operator.h"

namespace korvanta::app::test_support {

// Runs the event loop until `condition` holds; false only when the generous deadline
// passes first.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > deadline.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// The host's end of the messenger, noting each method call before the host answers it.
class RecordingMessenger final : public korvanta::BinaryMessenger {
 public:
  RecordingMessenger() = default;
  explicit RecordingMessenger(korvanta::BinaryMessenger& inner) : inner_(&inner) {}
  // The end the host is served on from now on.
  void attach(korvanta::BinaryMessenger& inner) { inner_ = &inner; }

  void send(const std::string& channel, korvanta::MessageBytes message,
            korvanta::BinaryReply onReply) override {
    inner_->send(channel, std::move(message), std::move(onReply));
  }
  void setMessageHandler(const std::string& channel,
                         korvanta::BinaryMessageHandler handler) override {
    if (!handler || channel != korvanta::VpnHost::kMethodChannel) {
      inner_->setMessageHandler(channel, std::move(handler));
      return;
    }
    inner_->setMessageHandler(channel, [this, handler](const korvanta::MessageBytes& message,
                                                      korvanta::BinaryReply reply) {
      const auto call = korvanta::StandardMethodCodec::decodeMethodCall(message);
      if (call) calls.push_back(call.value());
      handler(message, std::move(reply));
    });
  }

  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.method);
    return out;
  }
  const korvanta::MethodCall* last(const std::string& method) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->method == method) return &*it;
    return nullptr;
  }

  std::vector<korvanta::MethodCall> calls;

 private:
  korvanta::BinaryMessenger* inner_ = nullptr;
};

// The real host VPN service on the in-memory OS layer, served on a host end of the
// caller's.
struct HostPeer {
  HostPeer() {
    ensureCoreApplication();
    settings.xrayCoreFolder = korvanta::vpn_test::kInMemoryRoot / "xray-core";
    settings.openVpnCoreFolder = korvanta::vpn_test::kInMemoryRoot / "openvpn-core";
    settings.tunDevice = korvanta::vpn_test::kInMemoryRoot / "net-tun";
    settings.privateFolder = korvanta::vpn_test::kInMemoryRoot / "private";
    settings.probeHost = "probe.example";
    settings.xrayTimings = korvanta::vpn_test::fastTimings();
    // The first health check decides: resolving reports "connected" at once; otherwise
    // nothing more happens.
    settings.xrayTimings.fastProbePeriodMs = korvanta::vpn_test::kNever;
    settings.xrayTimings.healthPeriodMs = korvanta::vpn_test::kNever;
    os.nameResolver.setDefault(true);
    os.fileStore.addFile(settings.xrayCoreFolder / "xray", "core");
    os.fileStore.addFile(settings.tunDevice, "");
    os.netConfig.createLink("korvanta", "tun");
  }
  ~HostPeer() { stop(); }
  HostPeer(const HostPeer&) = delete;
  HostPeer& operator=(const HostPeer&) = delete;

  // Serves the host on `hostEnd` (which must outlive it), noting each method call.
  korvanta::VpnHost& serve(korvanta::BinaryMessenger& hostEnd,
                           std::shared_ptr<korvanta::TaskRunner> runner) {
    recorder.attach(hostEnd);
    host = std::make_unique<korvanta::VpnHost>(os, std::move(runner), settings);
    host->RegisterVpnChannels(recorder);
    return *host;
  }
  // Stops the service, which puts back what it changed.
  void stop() {
    host.reset();
    QCoreApplication::processEvents();
  }

  korvanta::vpn_test::InMemoryOs os;
  korvanta::VpnHostSettings settings;
  RecordingMessenger recorder;
  std::unique_ptr<korvanta::VpnHost> host;
};

// A HostPeer answering the app over an in-process messenger pair of its own, both ends
// on the test's Qt event loop.
struct VpnPeer : HostPeer {
  // The host goes before the channel ends it is served on.
  ~VpnPeer() { stop(); }

  korvanta::VpnHost& start() { return serve(*ends.host, hostRunner); }

  std::shared_ptr<QtTaskRunner> appRunner = std::make_shared<QtTaskRunner>();
  std::shared_ptr<QtTaskRunner> hostRunner = std::make_shared<QtTaskRunner>();
  korvanta::InProcessMessenger::Pair ends =
      korvanta::InProcessMessenger::createPair(appRunner, hostRunner);
};

}  // namespace korvanta::app::test_support
