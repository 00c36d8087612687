// The longest gap between two frames of an animated window while its app connects,
// through the stand-in Xray core and through Debian's openvpn against a real server, in
// network namespaces of its own (root only). The service runs in the privileged helper,
// as on a desktop; for comparison the same connects run with the service inside the
// window's process, and the window idles for the same time with nothing to do.
//
//   connect_frame_gap [RUNS]      (default 3)
//
// Prints the longest gap of each kind in milliseconds, and "helper_max_gap_ms=N
// (goal < 50)"; exits 1 when the goal is missed.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QCoroTask>
#include <QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/vpn/qt_task_runner.h"
#include "app/vpn/vpn_manager.h"
#include "channel/in_process_messenger.h"
#include "runner/helper/vpn_service_link.h"
#include "tests/integration/support/child_process.h"
#include "tests/netns/support/dev_operator.h"
#include "tests/netns/support/openvpn_server.h"
#include "tests/netns/support/vpn_host_harness.h"
#include "tests/ui/support/xvfb_display.h"

namespace {

using namespace korvanta;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

// Times real connects from a coroutine on the GUI event loop while an animated window records when
// its frames are swapped, so work that blocks the loop shows as a gap between frames. main
// prepares the display and environment, starts measure from inside the loop, and reads its result
// and exit code after exec() returns. measure starts the helper, shows the scene, makes one pass
// through the helper and one in-process, each with its own link and manager, and ends with an idle
// span. One FrameClock serves all these spans, which are told apart only by their begin and end
// times.
constexpr double kGoalMs = 50;

// A window whose square turns all the time, so that every turn of the event loop that
// is not blocked yields a frame.
constexpr const char* kScene = R"(import QtQuick
Rectangle {
  width: 320; height: 240; color: "white"
  Rectangle {
    width: 80; height: 80; color: "teal"; anchors.centerIn: parent
    RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }
  }
})";

class FrameClock {
 public:
  // The connection captures this, so the clock must stay at one address for as long as the window
  // can still swap frames.
  explicit FrameClock(QQuickWindow& window) {
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] { frames_.push_back(Clock::now()); });
  }
  // The longest time between `from` and `to` with no frame.
  double longestGapMs(Clock::time_point from, Clock::time_point to) const {
    // Starting at `from` rather than at the first frame counts a stall at the very beginning of
    // the span.
    Clock::time_point last = from;
    double longest = 0;
    for (const Clock::time_point frame : frames_) {
      if (frame <= from || frame > to) continue;
      longest = std::max(longest, Millis(frame - last).count());
      last = frame;
    }
    // The stretch after the last frame counts too. With a span of 0 to 100 ms and frames at 20 and
    // 70, the gaps are 20, 50 and 30, so the result is 50; with no frame at all it is the whole
    // 100.
    return std::max(longest, Millis(to - last).count());
  }

 private:
  // Appended in time order and never cleared, so longestGapMs has to filter out the frames of
  // other spans.
  std::vector<Clock::time_point> frames_;
};

struct Node {
  const char* name;
  app::ConnectPlan plan;
  app::VpnProtocol protocol;
  app::VpnProtocolFamily family;
};

// Connects and disconnects `node` `runs` times; the longest gap while connecting.
QCoro::Task<double> connectGaps(app::VpnManager& manager, const FrameClock& frames, const Node& node, int runs) {
  double longest = 0;
  for (int run = 0; run < runs; ++run) {
    // Taken before connect is called, because a QCoro task runs at once up to its first suspension
    // and that synchronous part can block frames as well.
    const auto begin = Clock::now();
    auto connecting = manager.connect(node.plan.config, node.plan.options, "node-1", node.name, node.protocol,
                                      node.family);
    // Resumes once the manager has seen "connected". A failed connect throws from here through
    // connectGaps into the catch of measure, so no gap is reported for it.
    co_await std::move(connecting);
    const auto end = Clock::now();
    longest = std::max(longest, frames.longestGapMs(begin, end));
    auto disconnecting = manager.disconnect();
    co_await std::move(disconnecting);
    // The disconnect and this pause lie outside the measured span, which leaves time for late
    // teardown work before the next run takes its begin.
    auto settle = QCoro::sleepFor(std::chrono::milliseconds(300));
    co_await std::move(settle);
  }
  co_return longest;
}

// Applies the same measure to a span without a connect, giving the divisor for ratio_to_idle.
QCoro::Task<double> idleGap(const FrameClock& frames, std::chrono::milliseconds span) {
  const auto begin = Clock::now();
  auto idle = QCoro::sleepFor(span);
  co_await std::move(idle);
  co_return frames.longestGapMs(begin, Clock::now());
}

struct Result {
  double helperXray = 0, helperOpenVpn = 0, inProcessXray = 0, inProcessOpenVpn = 0, idle = 0;
};

// Both pointers are written after suspensions, so what they point at must outlive the coroutine;
// main keeps them on its stack across exec().
QCoro::Task<void> measure(int runs, Result* result, int* exitCode) {
  try {
    test::HostSandbox sandbox;
    const auto& dir = sandbox.folder();
    test::OpenVpnServer server(sandbox.ns());
    const std::filesystem::path cores = dir / "cores";
    std::filesystem::create_directories(cores);
    std::filesystem::create_symlink(test::standInCore(), cores / "xray");
    const std::filesystem::path socket = dir / "run" / "helper.sock";
    test_support::ChildProcess helper(
        {std::string(KORVANTA_BINARY_DIR) + "/runner/korvanta-helper", "--socket", socket.string(), "--core-dir",
         cores.string(), "--state-dir", (dir / "state").string(), "--resolv-conf", sandbox.resolvConf().string(),
         "--probe-host", test::HostSandbox::kProbeHost, "--ping-target", test::OpenVpnServer::kTunnelAddress},
        dir / "helper.log");
    // The helper's own output is the sign that it is ready. This wait comes before the window
    // exists, so it cannot add to a gap.
    if (!test::eventually([&] { return helper.output().find("serving on") != std::string::npos; }))
      throw std::runtime_error("the helper did not start: " + helper.output());

    const std::vector<Node> nodes = {
        {"xray", test::standardPlan(), app::VpnProtocol::trojan, app::VpnProtocolFamily::xray},
        {"openvpn", test::openVpnPlan(server.clientProfile()), app::VpnProtocol::openvpn,
         app::VpnProtocolFamily::openvpn},
    };

    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent component(view.engine());
    component.setData(kScene, QUrl());
    QQuickItem* root = qobject_cast<QQuickItem*>(component.create());
    if (!root) throw std::runtime_error("the scene did not load: " + component.errorString().toStdString());
    root->setParentItem(view.contentItem());
    view.resize(320, 240);
    view.show();
    FrameClock frames(view);
    // Lets the window get through its first frames, so that their set-up cost stays out of the
    // first connect's gap.
    auto warmUp = QCoro::sleepFor(std::chrono::milliseconds(500));
    co_await std::move(warmUp);

    for (const bool inHelper : {true, false}) {
      auto appRunner = std::make_shared<app::QtTaskRunner>();
      auto hostRunner = std::make_shared<app::QtTaskRunner>();
      auto ends = InProcessMessenger::createPair(appRunner, hostRunner);
      VpnServiceLinkOptions options;
      // The socket and mayRunService switch together: the helper pass names the live socket and
      // rules out a service in this process, while the in-process pass names a path that nothing
      // here creates and permits one.
      options.helperSocket = inHelper ? socket.string() : (dir / "no-helper.sock").string();
      options.mayRunService = !inHelper;
      options.host.coreDir = cores;
      options.host.privateFolder = dir / "in-process";
      options.host.probeHost = test::HostSandbox::kProbeHost;
      options.host.resolvConf = sandbox.resolvConf();
      VpnServiceLink link(ends, appRunner, hostRunner, options);
      app::VpnManagerSettings settings;
      // Intervals of an hour keep traffic polls and reachability probes out of the measured spans,
      // and the empty diagnostics callback does the same for the reports after a connect.
      settings.trafficInterval = std::chrono::hours(1);
      settings.probeFirstDelay = std::chrono::hours(1);
      settings.connectWait = std::chrono::seconds(30);
      settings.diagnostics = [](const std::string&, const std::string&, const std::optional<std::string>&) {};
      // Declared after link because the manager uses the link's messenger, which must outlive it;
      // at the end of the pass the manager is destroyed first.
      app::VpnManager manager(link.messenger(), settings);
      // Subscribes to host events before the first connect, which can only complete when a
      // "connected" event arrives.
      manager.init();
      for (const Node& node : nodes) {
        auto gaps = connectGaps(manager, frames, node, runs);
        const double gap = co_await std::move(gaps);
        std::printf("%s %s: longest gap while connecting %.1f ms\n", inHelper ? "helper" : "in-process", node.name,
                    gap);
        // The pass picks the pair and the family picks the field, so openvpn in the second pass
        // lands in inProcessOpenVpn.
        double& slot = inHelper ? (node.family == app::VpnProtocolFamily::xray ? result->helperXray : result->helperOpenVpn)
                                : (node.family == app::VpnProtocolFamily::xray ? result->inProcessXray
                                                                               : result->inProcessOpenVpn);
        slot = gap;
      }
      manager.dispose();
    }
    auto idling = idleGap(frames, std::chrono::seconds(3));
    result->idle = co_await std::move(idling);
    helper.sendSignal(SIGTERM);
    helper.waitForExit(std::chrono::seconds(10));
    *exitCode = 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "connect_frame_gap: %s\n", e.what());
    *exitCode = 2;
  }
  // Reached after success and failure alike, since main is waiting in exec() for the loop to end.
  QCoreApplication::exit(*exitCode);
}

}  // namespace

int main(int argc, char** argv) {
  if (::geteuid() != 0) {
    std::fprintf(stderr, "connect_frame_gap: needs root (network namespaces)\n");
    return 2;
  }
  // atoi yields 0 for text that is not a number, and max raises it to 1, so "abc" gives one run
  // while no argument gives three.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  ui_test::XvfbDisplay display;
  if (!std::getenv("DISPLAY") && !display.start("800x600x24")) {
    std::fprintf(stderr, "connect_frame_gap: no display and no Xvfb\n");
    return 2;
  }
  // The window's own render loop, and a desktop whose proxy file is a scratch one.
  if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "basic");
  test_support::TempDir desktop("korvanta-frame-gap-");
  // Set before QGuiApplication is constructed, because Qt looks at the desktop name when it
  // chooses its platform theme.
  qputenv("XDG_CONFIG_HOME", desktop.path().string().c_str());
  qputenv("XDG_CURRENT_DESKTOP", "KDE");
  QGuiApplication application(argc, argv);
  Result result;
  // Stays 2 if the loop ends before measure has finished, so an incomplete measurement is never
  // judged against the goal.
  int exitCode = 2;
  // Started by a timer because QCoreApplication::exit has no effect before exec() runs, and
  // measure could fail before its first suspension. Dropping the returned task does not stop the
  // coroutine.
  QTimer::singleShot(0, [&] { measure(runs, &result, &exitCode); });
  QGuiApplication::exec();
  if (exitCode != 0) return exitCode;

  const double helper = std::max(result.helperXray, result.helperOpenVpn);
  std::printf("idle: longest gap %.1f ms\n", result.idle);
  std::printf("in-process: longest gap %.1f ms (xray %.1f, openvpn %.1f)\n",
              std::max(result.inProcessXray, result.inProcessOpenVpn), result.inProcessXray,
              result.inProcessOpenVpn);
  std::printf("helper_max_gap_ms=%.1f (goal < %.0f) ratio_to_idle=%.2f\n", helper, kGoalMs,
              result.idle > 0 ? helper / result.idle : 0.0);
  // Compares the unrounded value and strictly: 50 ms exactly misses the goal, while 49.96 passes
  // although it prints as 50.0.
  return helper < kGoalMs ? 0 : 1;
}
