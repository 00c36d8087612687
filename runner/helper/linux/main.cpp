// korvanta-helper: the VPN service (dispatcher, backends, tunnel network) as a small
// privileged program. The window and korvanta-cli, running as the user, reach it on a
// local socket; it serves root and members of its group only.
//   korvanta-helper [--socket PATH] [--group NAME] [--core-dir DIR] [--state-dir DIR]
#include <CLI/CLI.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include "runner/helper/helper_paths.h"
#include "runner/helper/helper_run.h"
#include "runner/platform/local_socket.h"
#include "runner/vpn/vpn_host_settings.h"

using namespace korvanta;

namespace {

void logLine(const std::string& line) {
  std::fprintf(stderr, "korvanta-helper: %s\n", line.c_str());
  std::fflush(stderr);
}

// The socket's folder: made root-owned 0755 when missing; refused when someone else
// could replace the socket in it.
bool prepareSocketFolder(const std::filesystem::path& folder, std::string& error) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = folder.string() + " is not a folder";
    return false;
  }
  if (info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
    error = folder.string() + " must belong to the helper's user and be writable by it alone";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Korvanta's privileged helper: runs the VPN service for the window and "
               "korvanta-cli, which connect to it on a local socket."};
  std::string socketPath = kDefaultHelperSocket;
  std::string groupName = kDefaultHelperGroup;
  std::filesystem::path coreDir;
  std::filesystem::path stateDir = kDefaultHelperStateFolder;
  app.add_option("--socket", socketPath, "the socket to serve on")->capture_default_str();
  app.add_option("--group", groupName, "the group (name or number) whose members may connect")
      ->capture_default_str();
  app.add_option("--core-dir", coreDir, "the folder of the cores (default: this program's, or <prefix>/lib/korvanta when installed in <prefix>/sbin)");
  app.add_option("--state-dir", stateDir, "configurations, logs and crash records")
      ->capture_default_str();
  std::filesystem::path resolvConf = "/etc/resolv.conf";
  app.add_option("--resolv-conf", resolvConf,
                 "the resolver file switched to the tunnel's DNS when systemd-resolved is not running")
      ->capture_default_str();
  std::string probeHost = VpnHostSettings{}.probeHost;
  app.add_option("--probe-host", probeHost, "the host whose resolution proves DNS through the tunnel")
      ->capture_default_str();
  std::string pingTarget = VpnHostSettings{}.pingTarget;
  app.add_option("--ping-target", pingTarget,
                 "the address whose echo replies prove that an OpenVPN tunnel carries traffic")
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  // Signals are taken by one thread with sigwait, so none interrupts the others.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::string error;
  if (!prepareSocketFolder(std::filesystem::path(socketPath).parent_path(), error)) {
    logLine(error);
    return 1;
  }

  HelperOptions options;
  options.socketPath = socketPath;
  options.coreDir = coreDir;
  options.stateDir = stateDir;
  options.resolvConf = resolvConf;
  options.probeHost = probeHost;
  options.pingTarget = pingTarget;
  options.access.groupName = groupName;
  options.access.groupId = GroupIdByName(groupName);
  if (!options.access.groupId && !groupName.empty() && groupName.size() <= 9 &&
      groupName.find_first_not_of("0123456789") == std::string::npos)
    options.access.groupId = static_cast<std::uint32_t>(std::stoul(groupName));
  if (!options.access.groupId) logLine("group " + groupName + " does not exist; only root may connect");

  HelperRun helper(logLine);
  std::atomic<bool> failedToStart{false};
  std::thread signals([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (!failedToStart)
      logLine(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    helper.stop();
  });
  const int status = helper.run(options);
  if (status != 0) {
    // The signal thread waits for a signal that will not come: send it one to end it.
    failedToStart = true;
    pthread_kill(signals.native_handle(), SIGTERM);
  }
  signals.join();
  if (status == 0) logLine("stopped");
  return status;
}
