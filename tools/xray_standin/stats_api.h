#pragma once
// The statistics port of the stand-in core and the client side of "api statsquery".
// Protocol: the server writes one reply (see encodeStatsReply) to every connection it
// accepts and closes it; the client sends nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/xray_standin/stats_counters.h"

namespace korvanta::tools {

// "127.0.0.1:10085", "[::1]:10085" or "localhost:10085" split into host and port.
struct HostPort {
  std::string host;
  std::uint16_t port = 0;
};
bool parseHostPort(const std::string& text, HostPort& out);

class StatsApiServer {
 public:
  // Listens on the numeric address (IPv4 or IPv6); throws std::runtime_error with the reason.
  StatsApiServer(const std::string& address, std::uint16_t port);
  ~StatsApiServer();
  StatsApiServer(const StatsApiServer&) = delete;
  StatsApiServer& operator=(const StatsApiServer&) = delete;

  int fd() const { return fd_; }
  // Accepts one waiting connection and sends it `reply`; the number of bytes sent.
  std::size_t serveOne(const std::string& reply);

 private:
  int fd_ = -1;
};

struct StatsQueryResult {
  bool ok = false;
  std::vector<StatCounter> counters;
  std::string error;
};

// Connects to `server`, reads one reply; gives up after a few seconds.
StatsQueryResult queryStats(const std::string& server);

}  // namespace korvanta::tools
