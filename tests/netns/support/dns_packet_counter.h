#pragma once
// Counts the DNS packets (UDP or TCP to port 53, IPv4 or IPv6) that leave by one link of
// the calling thread's network namespace, from a packet socket bound to that link: a
// capture of the test's own, with no tool to install.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>

namespace korvanta::test {

class DnsPacketCounter {
 public:
  explicit DnsPacketCounter(const std::string& link) {
    fd_ = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "packet socket");
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = static_cast<int>(::if_nametoindex(link.c_str()));
    if (address.sll_ifindex == 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      const int error = errno;
      ::close(fd_);
      throw std::system_error(error, std::generic_category(), "bind packet socket to " + link);
    }
    thread_ = std::thread([this] { run(); });
  }
  ~DnsPacketCounter() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  DnsPacketCounter(const DnsPacketCounter&) = delete;
  DnsPacketCounter& operator=(const DnsPacketCounter&) = delete;

  int outgoing() const { return outgoing_; }

 private:
  void run() {
    std::uint8_t packet[2048];
    while (!stop_) {
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, 50) <= 0) continue;
      sockaddr_ll from{};
      socklen_t size = sizeof from;
      const ssize_t got = ::recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &size);
      if (got <= 0 || from.sll_pkttype != PACKET_OUTGOING) continue;
      if (isDns(packet, static_cast<std::size_t>(got), ntohs(from.sll_protocol))) ++outgoing_;
    }
  }

  // The destination port of a UDP or TCP packet over IPv4 or IPv6 (no extension headers).
  static bool isDns(const std::uint8_t* p, std::size_t size, std::uint16_t protocol) {
    std::size_t header = 0;
    std::uint8_t transport = 0;
    if (protocol == ETH_P_IP && size >= 20) {
      header = static_cast<std::size_t>(p[0] & 0x0f) * 4;
      transport = p[9];
    } else if (protocol == ETH_P_IPV6 && size >= 40) {
      header = 40;
      transport = p[6];
    } else {
      return false;
    }
    if ((transport != IPPROTO_UDP && transport != IPPROTO_TCP) || size < header + 4) return false;
    const std::uint16_t port = static_cast<std::uint16_t>(p[header + 2] << 8 | p[header + 3]);
    return port == 53;
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> outgoing_{0};
  std::thread thread_;
};

}  // namespace korvanta::test
