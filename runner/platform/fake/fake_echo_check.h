#pragma once

// A scriptable EchoCheck for unit tests: each ping() takes the next outcome of a script
// (true = the reply came), then the default outcome once the script is used up. A failed
// ping answers ETIMEDOUT at once. Every call is recorded. Thread-safe.
//
//   FakeEchoCheck echo;
//   echo.script({false, false, true});   // two lost replies, then one that comes
//   echo.setDefault(false);

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "runner/platform/echo_check.h"

namespace korvanta {

class FakeEchoCheck final : public EchoCheck {
 public:
  struct Call {
    IpAddress target;
    std::uint32_t timeoutMs = 0;
    bool answered = false;
  };

  SysStatus ping(const IpAddress& target, std::uint32_t timeoutMs) override;

  void script(const std::vector<bool>& outcomes);
  void setDefault(bool answers);

  std::vector<Call> calls() const;
  std::size_t callCount() const;

 private:
  mutable std::mutex mutex_;
  std::deque<bool> script_;
  bool default_ = true;
  std::vector<Call> calls_;
};

}  // namespace korvanta
