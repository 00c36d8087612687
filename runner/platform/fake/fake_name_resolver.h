#pragma once

// A scriptable NameResolver for unit tests: each resolve() takes the next outcome of a
// script (true = the name resolves), then the default outcome once the script is used up.
// Every call is recorded. Thread-safe.
//
//   FakeNameResolver resolver;
//   resolver.script({false, false, true});   // two failures, then a success
//   resolver.setDefault(false);              // afterwards everything fails

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "runner/platform/name_resolver.h"

namespace korvanta {

class FakeNameResolver final : public NameResolver {
 public:
  struct Call {
    std::string host;
    std::uint32_t timeoutMs = 0;
    bool resolved = false;
  };

  std::vector<IpAddress> resolve(const std::string& host, std::uint32_t timeoutMs) override;

  // Appends outcomes to the script.
  void script(const std::vector<bool>& outcomes);
  void setDefault(bool resolves);

  std::vector<Call> calls() const;
  std::size_t callCount() const;

 private:
  mutable std::mutex mutex_;
  std::deque<bool> script_;
  bool default_ = true;
  std::vector<Call> calls_;
};

}  // namespace korvanta
