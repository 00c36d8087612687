/*
 * Simulates a running proxy core in one thread: it loads the configuration, blocks the stop
 * signals, opens the tun device and the statistics port, then polls these descriptors until a
 * signal or a scheduled exit ends it. Packets from the device are counted; DNS queries among them
 * are logged and answered at once or through a queue of delayed replies. Statistics connections
 * get a snapshot of the same counters. The loop only borrows the configuration, the controls, the
 * device and the port, so runCore keeps them alive around it.
 */
#include "tools/xray_standin/run_core.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <stdexcept>

#include "tools/xray_standin/core_log.h"
#include "tools/xray_standin/dns_answer.h"
#include "tools/xray_standin/ip_udp_packet.h"
#include "tools/xray_standin/standin_config.h"
#include "tools/xray_standin/stats_api.h"
#include "tools/xray_standin/stats_counters.h"
#include "tools/xray_standin/tun_device.h"

namespace korvanta::tools {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartFailureCode = TestControls::kDefaultExitCode;
constexpr std::uint16_t kDnsPort = 53;
constexpr std::size_t kMaxPacketSize = 65535;
// Bounds one drain of the device, so under constant traffic the loop still gets back to stop
// signals, due answers and the statistics port after at most 256 reads.
constexpr int kPacketsPerWakeup = 256;
constexpr std::size_t kMaxDelayedAnswers = 4096;

void reportStartFailure(const std::string& reason) {
  writeLine(stderr, "Failed to start: " + reason);
}

// The result doubles as the refusal test for both callers. The first error completes the "Failed
// to start" line, the others follow indented, so the order of `errors` shows in the output.
bool reportConfigErrors(const std::string& path, const std::vector<std::string>& errors) {
  if (errors.empty()) return false;
  reportStartFailure("main: failed to load config files: [" + path + "] > infra/conf: " +
                     errors.front());
  for (std::size_t i = 1; i < errors.size(); ++i) writeLine(stderr, "  " + errors[i]);
  return true;
}

// SIGTERM and SIGINT arrive on a descriptor, so the main loop handles them between
// packets; blocked before the device exists, so none is lost while it is created.
class StopSignals {
 public:
  explicit StopSignals(bool ignoreSigterm) {
    sigset_t signals;
    ::sigemptyset(&signals);
    ::sigaddset(&signals, SIGINT);
    // An ignored SIGTERM stays out of the set, so it neither reaches the descriptor nor ends the
    // process; SIGINT still stops it.
    if (ignoreSigterm) {
      ::signal(SIGTERM, SIG_IGN);
    } else {
      ::sigaddset(&signals, SIGTERM);
    }
    ::sigprocmask(SIG_BLOCK, &signals, nullptr);
    // The signals must be blocked by now, or their default action would end the process before the
    // descriptor is looked at. Nothing reads the descriptor, so a signal that has come keeps it
    // readable for every later poll.
    fd_ = ::signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(std::string("signalfd: ") + std::strerror(errno));
  }
  ~StopSignals() { ::close(fd_); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  int fd() const { return fd_; }
  // Waits for a stop signal until `deadline` (none: forever); true when one came.
  bool waitUntil(std::optional<Clock::time_point> deadline) const {
    // poll can return early, because timeoutUntil caps its result or a handler interrupts it; only
    // the clock decides that the deadline has passed. With a deadline already past, one poll still
    // runs, so a pending signal wins.
    while (true) {
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, timeoutUntil(deadline)) > 0) return true;
      if (deadline && Clock::now() >= *deadline) return false;
    }
  }

  static int timeoutUntil(std::optional<Clock::time_point> deadline) {
    if (!deadline) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    // The cast drops fractions, so one is added to avoid waking early and spinning: 2.4 ms left
    // gives 3. A past deadline gives 0, and the cap of 60 s means callers must check the time and
    // wait again.
    return static_cast<int>(std::clamp<std::int64_t>(left + 1, 0, 60'000));
  }

 private:
  int fd_ = -1;
};

struct DelayedAnswer {
  Clock::time_point due;
  std::vector<std::uint8_t> packet;
  // Kept apart from the packet size because the DNS counter grows by the payload alone, without IP
  // and UDP headers.
  std::size_t payloadSize = 0;
};

// The running core: one thread, one poll loop over the stop signals, the tun device and
// the statistics port.
class CoreLoop {
 public:
  CoreLoop(const StandinConfig& config, const TestControls& controls, TunDevice* tun,
           StatsApiServer* api)
      : config_(config), controls_(controls), tun_(tun), api_(api) {
    // Every name is registered before the first lookup, since the pointers found below are kept
    // for the whole run.
    for (const std::string& name : config.counterNames) counters_.add(name);
    const std::string tunTag = config.tun ? config.tun->tag : std::string();
    tunUplink_ = counters_.find(trafficCounterName("inbound", tunTag, "uplink"));
    tunDownlink_ = counters_.find(trafficCounterName("inbound", tunTag, "downlink"));
    dnsUplink_ = counters_.find(trafficCounterName("outbound", config.dnsOutboundTag, "uplink"));
    dnsDownlink_ =
        counters_.find(trafficCounterName("outbound", config.dnsOutboundTag, "downlink"));
    apiDownlink_ = counters_.find(trafficCounterName("inbound", config.apiTag, "downlink"));
  }

  // Runs until a stop signal (0) or the scheduled exit (its code).
  int run(const StopSignals& signals, std::optional<Clock::time_point> exitAt) {
    std::vector<std::uint8_t> buffer(kMaxPacketSize);
    while (true) {
      const auto now = Clock::now();
      // Checked before anything else in a round: answers due at the same moment are not sent, and
      // an exit time already past ends the run before the first poll.
      if (exitAt && now >= *exitAt) {
        writeLine(stderr, "xray-standin: exiting with code " +
                              std::to_string(controls_.scheduledExitCode()) +
                              " as XRAY_STANDIN_EXIT_CODE/XRAY_STANDIN_EXIT_AFTER_MS ask");
        return controls_.scheduledExitCode();
      }
      sendDueAnswers(now);

      // Wake for whichever comes first: with the exit 500 ms away and the first answer due in 20
      // ms, the poll gets about 20 ms.
      std::optional<Clock::time_point> wakeAt = exitAt;
      if (!delayed_.empty() && (!wakeAt || delayed_.front().due < *wakeAt))
        wakeAt = delayed_.front().due;
      // poll skips negative descriptors and leaves their revents at 0, so an absent device or port
      // needs no case of its own.
      pollfd fds[3] = {{signals.fd(), POLLIN, 0},
                       {tun_ ? tun_->fd() : -1, POLLIN, 0},
                       {api_ ? api_->fd() : -1, POLLIN, 0}};
      const int ready = ::poll(fds, 3, StopSignals::timeoutUntil(wakeAt));
      if (ready <= 0) continue;
      // A stop signal goes before waiting packets, and answers still queued are discarded.
      if (fds[0].revents != 0) return 0;
      if (fds[1].revents != 0) readPackets(buffer);
      if (fds[2].revents != 0) serveStats();
    }
  }

 private:
  static void add(StatCounter* counter, std::size_t bytes) {
    // A null counter means the configuration did not enable it; the traffic then goes uncounted.
    if (counter != nullptr) counter->value += static_cast<std::int64_t>(bytes);
  }

  void readPackets(std::vector<std::uint8_t>& buffer) {
    for (int i = 0; i < kPacketsPerWakeup; ++i) {
      // Needs a non-blocking descriptor: the drain ends when read finds no further packet. An
      // interrupted read uses up one of the rounds.
      const ssize_t got = ::read(tun_->fd(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      const auto size = static_cast<std::size_t>(got);
      // Counted before parsing, so packets that are dropped count too, headers included. A 40-byte
      // query over IPv4 without options adds 20 + 8 + 40 = 68 here and 40 to the DNS uplink.
      add(tunUplink_, size);
      handlePacket({buffer.data(), size});
    }
  }

  // DNS queries to any address are answered, as the core's DNS hijack does; everything
  // else is counted and dropped.
  void handlePacket(std::span<const std::uint8_t> packet) {
    const auto datagram = parseUdpPacket(packet);
    if (!datagram || datagram->destination.port != kDnsPort) return;
    writeLine(stdout, accessLine(endpointText(datagram->source),
                                 "udp:" + endpointText(datagram->destination),
                                 config_.tun->tag, config_.dnsOutboundTag));
    add(dnsUplink_, datagram->payload.size());
    const auto answer = answerDnsQuery(datagram->payload);
    // By now the query is logged and counted as uplink, so a dropped one shows there but never in
    // the downlink.
    if (!answer || controls_.dnsDrop) return;
    // The endpoints are swapped so that the reply seems to come from the server the client asked.
    auto reply = buildUdpPacket(datagram->destination, datagram->source, *answer);
    if (!reply) return;
    if (controls_.dnsDelay.count() > 0) {
      // A full queue drops the answer, as a lost datagram would be, which bounds the memory held.
      if (delayed_.size() < kMaxDelayedAnswers)
        delayed_.push_back({Clock::now() + controls_.dnsDelay, std::move(*reply), answer->size()});
      return;
    }
    writeAnswer(*reply, answer->size());
  }

  void writeAnswer(const std::vector<std::uint8_t>& packet, std::size_t payloadSize) {
    const ssize_t written = ::write(tun_->fd(), packet.data(), packet.size());
    // Failed or partial writes are not retried and leave both downlink counters unchanged.
    if (written != static_cast<ssize_t>(packet.size())) return;
    add(tunDownlink_, packet.size());
    add(dnsDownlink_, payloadSize);
  }

  void sendDueAnswers(Clock::time_point now) {
    while (!delayed_.empty() && delayed_.front().due <= now) {
      writeAnswer(delayed_.front().packet, delayed_.front().payloadSize);
      delayed_.pop_front();
    }
  }

  void serveStats() {
    // The snapshot is taken before its own bytes are counted, so a reply's size first shows in the
    // next query.
    const std::size_t sent = api_->serveOne(encodeStatsReply(counters_.snapshot()));
    add(apiDownlink_, sent);
  }

  const StandinConfig& config_;
  const TestControls& controls_;
  TunDevice* tun_;
  StatsApiServer* api_;
  StatsCounters counters_;
  StatCounter* tunUplink_ = nullptr;
  StatCounter* tunDownlink_ = nullptr;
  StatCounter* dnsUplink_ = nullptr;
  StatCounter* dnsDownlink_ = nullptr;
  StatCounter* apiDownlink_ = nullptr;
  // Sorted by due time without any sorting, because each entry gets the same delay; run and
  // sendDueAnswers rely on this when they look only at the front.
  std::deque<DelayedAnswer> delayed_;
};

// Access lines from a few sources and ports, for tests of the host's log throttling.
void floodAccessLines(unsigned count, const std::string& inboundTag) {
  for (unsigned i = 0; i < count; ++i) {
    const std::string source =
        "172.19.0." + std::to_string(2 + i % 2) + ":" + std::to_string(50001 + i % 3);
    const std::string destination = "tcp:203.0.113." + std::to_string(1 + i % 5) + ":443";
    writeLine(stdout, accessLine(source, destination, inboundTag, "proxy"), /*flush=*/false);
  }
  std::fflush(stdout);
}

void printBanner(const std::string& configPath) {
  writeLine(stdout, std::string("Xray ") + kStandinVersion + " (stand-in) Korvanta test core (linux)");
  writeLine(stdout, "A unified platform for anti-censorship.");
  logMessage("Info",
             "infra/conf/serial: Reading config: &{Name:" + configPath + " Format:json}");
}

}  // namespace

int testConfig(const std::string& configPath) {
  const LoadedConfig loaded = loadStandinConfig(configPath);
  if (reportConfigErrors(configPath, loaded.errors)) return kStartFailureCode;
  for (const std::string& warning : loaded.config.warnings) logMessage("Warning", "infra/conf: " + warning);
  writeLine(stdout, "Configuration OK.");
  return 0;
}

int runCore(const std::string& configPath, const TestControls& controls) {
  // Taken before loading, so an exit delay includes the start: with 500 ms asked and 300 ms spent
  // starting, the loop runs for 200 ms.
  const auto started = Clock::now();
  const LoadedConfig loaded = loadStandinConfig(configPath);
  if (reportConfigErrors(configPath, loaded.errors)) return kStartFailureCode;
  const StandinConfig& config = loaded.config;

  printBanner(configPath);
  for (const std::string& warning : config.warnings) logMessage("Warning", "infra/conf: " + warning);

  const StopSignals signals(controls.ignoreSigterm);
  std::optional<Clock::time_point> exitAt;
  if (controls.scheduledExit())
    exitAt = started + controls.exitAfter.value_or(std::chrono::milliseconds(0));

  if (controls.exitBeforeTun) {
    // A stop signal during this wait gives exit code 0 instead of the scheduled one.
    if (signals.waitUntil(exitAt)) return 0;
    reportStartFailure("app/proxyman/inbound: failed to create tun device > "
                       "XRAY_STANDIN_EXIT_BEFORE_TUN is set");
    return controls.scheduledExitCode();
  }

  // Declared outside the try block so that the device lasts until runCore returns, also when
  // opening the port fails. Destruction runs backwards: loop, port, device, signal descriptor.
  std::optional<TunDevice> tun;
  if (config.tun) {
    try {
      TunSettings settings = config.tun->settings;
      settings.addressDelay = controls.addressDelay;
      tun.emplace(settings);
    } catch (const std::exception& error) {
      reportStartFailure("proxy/tun: failed to start tun inbound [" + config.tun->tag + "] > " +
                         error.what());
      return kStartFailureCode;
    }
  }
  std::optional<StatsApiServer> api;
  if (config.statsApi) {
    try {
      api.emplace(config.statsApi->host, config.statsApi->port);
    } catch (const std::exception& error) {
      reportStartFailure("app/proxyman/inbound: failed to start inbound [" + config.apiTag +
                         "] > " + error.what());
      return kStartFailureCode;
    }
  }

  // Logged only after the device and the port are open, so whoever waits for this line finds both
  // in place.
  logMessage("Warning", std::string("core: Xray ") + kStandinVersion + " started");
  if (controls.floodAccessLines > 0)
    floodAccessLines(controls.floodAccessLines, config.tun ? config.tun->tag : "tun-in");

  CoreLoop loop(config, controls, tun ? &*tun : nullptr, api ? &*api : nullptr);
  return loop.run(signals, exitAt);
}

}  // namespace korvanta::tools
