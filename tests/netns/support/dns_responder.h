/*
 * Runs a background thread that polls one bound UDP socket, parses each datagram and sends the
 * reply to its sender. That thread shares the answer table with the test under a mutex, and a stop
 * flag and a question count as atomics. A table change applies from the next lookup on, and the
 * count shows a test whether queries got here. Construction throws if the port can't be bound, so
 * a live object holds it until destruction.
 */
#pragma once
// A minimal DNS server on UDP port 53 of a loopback address, for tests inside a network
// namespace: it answers A and AAAA questions from a table the test can change at any
// time, NXDOMAIN for names not in it. A "silent" one only holds the port and never answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "runner/platform/ip_address.h"

namespace korvanta::test {

class DnsResponder {
 public:
  enum class Mode { Answering, Silent };

  // Binds `address`:53 in the calling thread's network namespace.
  explicit DnsResponder(const std::string& address, Mode mode = Mode::Answering) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "dns socket");
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(53);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      // close() may overwrite errno, so the bind error is kept first.
      const int error = errno;
      ::close(fd_);
      throw std::system_error(error, std::generic_category(), "dns bind " + address + ":53");
    }
    // Started last, once nothing more can throw with a running thread. In silent mode nobody reads
    // the socket, so a client sees a timeout, not a refused port.
    if (mode == Mode::Answering) thread_ = std::thread([this] { serve(); });
  }
  ~DnsResponder() {
    stop_ = true;
    // Joining before close() keeps serve() from polling a closed descriptor; a silent responder
    // has no thread to join.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  DnsResponder(const DnsResponder&) = delete;
  DnsResponder& operator=(const DnsResponder&) = delete;

  // The name's addresses (both families); an empty list answers NOERROR with no records.
  void setAnswers(const std::string& name, std::vector<IpAddress> addresses) {
    std::lock_guard lock(mutex_);
    answers_[lower(name)] = std::move(addresses);
  }
  int questions() const { return questions_; }

 private:
  static std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  }

  void serve() {
    std::uint8_t query[512];
    while (!stop_) {
      pollfd entry{fd_, POLLIN, 0};
      // The 50 ms limit lets the loop notice stop_ even when no packets arrive.
      if (::poll(&entry, 1, 50) <= 0) continue;
      sockaddr_storage peer{};
      socklen_t peerSize = sizeof peer;
      const ssize_t size = ::recvfrom(fd_, query, sizeof query, 0,
                                      reinterpret_cast<sockaddr*>(&peer), &peerSize);
      if (size <= 0) continue;
      const auto reply = answer(query, static_cast<std::size_t>(size));
      if (!reply.empty())
        ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerSize);
    }
  }

  // Turns the query into its own reply: header and question are copied, flags and counts patched,
  // records appended. An empty result means the datagram is dropped unanswered.
  std::vector<std::uint8_t> answer(const std::uint8_t* query, std::size_t size) {
    if (size < 12 || query[4] != 0 || query[5] != 1) return {};
    std::string name;
    std::size_t at = 12;
    while (at < size && query[at] != 0) {
      const std::size_t length = query[at];
      // The 63 limit also rejects compression pointers, whose length byte is 0xC0 or more.
      if (length > 63 || at + 1 + length > size) return {};
      if (!name.empty()) name += '.';
      name.append(reinterpret_cast<const char*>(query) + at + 1, length);
      at += 1 + length;
    }
    // The five bytes are the name's closing zero, type and class. For "a.bc", at goes 12, 14, 17,
    // so the question ends at 22. A name without its closing zero fails here too.
    if (at + 5 > size) return {};
    const std::size_t questionEnd = at + 5;
    const int type = (query[at + 1] << 8) | query[at + 2];
    // Unknown names and unsupported types count as well; malformed queries don't.
    ++questions_;

    std::vector<IpAddress> records;
    bool known;
    {
      std::lock_guard lock(mutex_);
      const auto found = answers_.find(lower(name));
      known = found != answers_.end();
      if (known) {
        for (const auto& address : found->second) {
          if ((type == 1 && address.family == IpFamily::V4) ||
              (type == 28 && address.family == IpFamily::V6))
            records.push_back(address);
        }
      }
    }

    // Stopping at questionEnd drops any additional records the client sent, which is why their
    // counts are zeroed below.
    std::vector<std::uint8_t> reply(query, query + questionEnd);
    reply[2] = static_cast<std::uint8_t>(0x80 | (query[2] & 0x01));  // response, RD echoed
    reply[3] = static_cast<std::uint8_t>(0x80 | (known ? 0 : 3));   // RA, NOERROR / NXDOMAIN
    reply[6] = 0;
    reply[7] = static_cast<std::uint8_t>(records.size());
    reply[8] = reply[9] = reply[10] = reply[11] = 0;
    for (const auto& address : records) {
      const std::uint8_t length = static_cast<std::uint8_t>(address.size());
      // 0xC00C points back to the name at offset 12; then come type, class IN, a TTL of 60 seconds
      // and the data length.
      const std::uint8_t head[] = {0xC0, 0x0C, 0, static_cast<std::uint8_t>(type), 0, 1,
                                   0,    0,    0, 60, 0, length};
      reply.insert(reply.end(), std::begin(head), std::end(head));
      reply.insert(reply.end(), address.bytes.begin(), address.bytes.begin() + length);
    }
    return reply;
  }

  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> questions_{0};
  std::mutex mutex_;
  std::map<std::string, std::vector<IpAddress>> answers_;
  std::thread thread_;
};

}  // namespace korvanta::test
