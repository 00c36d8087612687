#pragma once
// A real OpenVPN server for host tests: Debian's openvpn running in the far namespace of a
// NetworkNamespace, with a throwaway CA, server and client certificate made by openssl,
// and the client profile a subscription would carry (all certificates inline).
//
// Like a real one, the server is not on the client's link: it listens on 10.201.0.1,
// which the far namespace holds on its loopback device and the client reaches through
// its default gateway (10.200.0.1). So once a tunnel takes the default route, the
// client's own packets to the server need a route of their own. The server hands the
// first client 10.8.0.2 and keeps 10.8.0.1, which answers only through a working tunnel.
// 10.202.0.1, also on the far loopback, stands for the internet behind the server.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/support/child_process.h"
#include "tests/netns/support/network_namespace.h"
#include "tests/support/temp_dir.h"

namespace korvanta::test {

// Debian's package puts openvpn in /usr/sbin, which a user's PATH may lack.
inline std::optional<std::filesystem::path> openVpnProgram() {
  if (::access("/usr/sbin/openvpn", X_OK) == 0) return std::filesystem::path("/usr/sbin/openvpn");
  return test_support::findOnPath("openvpn");
}

class OpenVpnServer {
 public:
  static constexpr const char* kAddress = "10.201.0.1";
  static constexpr int kPort = 1194;
  static constexpr const char* kTunnelAddress = "10.8.0.1";
  static constexpr const char* kClientTunnelAddress = "10.8.0.2";
  static constexpr const char* kBeyondAddress = "10.202.0.1";

  static bool available() {
    return openVpnProgram().has_value() && test_support::findOnPath("openssl").has_value();
  }

  // Makes the certificates and starts the server, its configuration followed by
  // `extraConfig` (whole lines); returns once it accepts clients.
  explicit OpenVpnServer(const NetworkNamespace& ns, const std::string& extraConfig = {})
      : peer_(ns.peerName()), folder_("korvanta-ovpn-server-") {
    for (const std::string address : {kAddress, kBeyondAddress}) {
      const auto placed = ns.runInPeer("ip addr add " + address + "/32 dev lo");
      if (placed.exitCode != 0)
        throw std::runtime_error("cannot add " + address + " to the far side: " + placed.output);
    }
    makeCertificates();
    test_support::writeFile(folder_ / "server.conf", serverConfig() + extraConfig);
    start();
  }
  ~OpenVpnServer() { process_.reset(); }
  OpenVpnServer(const OpenVpnServer&) = delete;
  OpenVpnServer& operator=(const OpenVpnServer&) = delete;

  // The client profile: what the app sends as the "config" of "startVpn".
  std::string clientProfile() const {
    std::string profile = "client\ndev tun\nproto udp4\n";
    profile += "remote " + std::string(kAddress) + " " + std::to_string(kPort) + "\n";
    profile += "nobind\nremote-cert-tls server\nverb 3\n";
    profile += "<ca>\n" + test_support::readFile(folder_ / "ca.crt") + "</ca>\n";
    profile += "<cert>\n" + test_support::readFile(folder_ / "client.crt") + "</cert>\n";
    profile += "<key>\n" + test_support::readFile(folder_ / "client.key") + "</key>\n";
    return profile;
  }

  // Ends the server without a word to its clients, as a crash or a cut link would.
  void kill() {
    process_->sendSignal(SIGKILL);
    process_->waitForExit(std::chrono::seconds(5));
  }
  const std::string& peerNamespace() const { return peer_; }

 private:
  std::string log() const { return test_support::readFile(folder_ / "server.log"); }

  // EC keys and a two-day validity keep this to a fraction of a second.
  void makeCertificates() {
    test_support::writeFile(folder_ / "extensions.cnf",
                            "[server]\n"
                            "basicConstraints=CA:FALSE\n"
                            "keyUsage=digitalSignature\n"
                            "extendedKeyUsage=serverAuth\n"
                            "[client]\n"
                            "basicConstraints=CA:FALSE\n"
                            "keyUsage=digitalSignature\n"
                            "extendedKeyUsage=clientAuth\n");
    const auto file = [this](const std::string& name) { return (folder_ / name).string(); };
    const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt",
                                            "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca = {"openssl", "req", "-x509"};
    ca.insert(ca.end(), ecKey.begin(), ecKey.end());
    ca.insert(ca.end(), {"-keyout", file("ca.key"), "-out", file("ca.crt"), "-days", "2", "-subj",
                         "/CN=korvanta-test-ca"});
    openssl(ca);
    int serial = 1;
    for (const std::string name : {"server", "client"}) {
      std::vector<std::string> request = {"openssl", "req"};
      request.insert(request.end(), ecKey.begin(), ecKey.end());
      request.insert(request.end(), {"-keyout", file(name + ".key"), "-out", file(name + ".csr"),
                                     "-subj", "/CN=" + name});
      openssl(request);
      openssl({"openssl", "x509", "-req", "-in", file(name + ".csr"), "-CA", file("ca.crt"),
               "-CAkey", file("ca.key"), "-set_serial", std::to_string(serial++), "-days", "2",
               "-extfile", file("extensions.cnf"), "-extensions", name, "-out",
               file(name + ".crt")});
    }
  }

  static void openssl(std::vector<std::string> argv) {
    argv.front() = test_support::findOnPath("openssl").value_or("openssl").string();
    const auto result = test_support::runCommand(std::move(argv), std::chrono::seconds(20));
    if (!result.succeeded()) throw std::runtime_error("openssl failed: " + result.describe());
  }

  // UDP connects fastest, and a server that dies leaves its client running until its
  // keepalive gives up (pushed here as 60 s), which is the case the health check is for.
  std::string serverConfig() const {
    std::string config = "dev tun\ntopology subnet\nserver 10.8.0.0 255.255.255.0\nproto udp4\n";
    config += "local " + std::string(kAddress) + "\nport " + std::to_string(kPort) + "\n";
    config += "ca " + (folder_ / "ca.crt").string() + "\n";
    config += "cert " + (folder_ / "server.crt").string() + "\n";
    config += "key " + (folder_ / "server.key").string() + "\n";
    config += "dh none\nkeepalive 10 60\nverb 3\n";
    return config;
  }

  void start() {
    const auto ip = test_support::findOnPath("ip");
    if (!ip) throw std::runtime_error("ip (iproute2) not found");
    process_.emplace(std::vector<std::string>{ip->string(), "netns", "exec", peer_,
                                              openVpnProgram().value().string(), "--config",
                                              (folder_ / "server.conf").string()},
                     folder_ / "server.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log().find("Initialization Sequence Completed") == std::string::npos) {
      if (!process_->running() || std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("openvpn server did not start (" + process_->exitDescription() +
                                 "): " + log());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  std::string peer_;
  test_support::TempDir folder_;
  std::optional<test_support::ChildProcess> process_;
};

}  // namespace korvanta::test
