/*
 * Each lookup pops one queued outcome under the mutex, or takes default_ when the queue is empty,
 * and logs it before answering, so failed lookups are logged too.
 */
#include "runner/platform/fake/fake_name_resolver.h"

namespace korvanta {

std::vector<IpAddress> FakeNameResolver::resolve(const std::string& host, std::uint32_t timeoutMs) {
  std::lock_guard lock(mutex_);
  bool resolves = default_;
  if (!script_.empty()) {
    resolves = script_.front();
    script_.pop_front();
  }
  // The timeout is only recorded; nothing waits for it.
  calls_.push_back({host, timeoutMs, resolves});
  if (!resolves) return {};
  return {IpAddress::v4(192, 0, 2, 1)};  // a documentation address
}

void FakeNameResolver::script(const std::vector<bool>& outcomes) {
  std::lock_guard lock(mutex_);
  // New outcomes go behind those not yet used.
  script_.insert(script_.end(), outcomes.begin(), outcomes.end());
}

void FakeNameResolver::setDefault(bool resolves) {
  std::lock_guard lock(mutex_);
  default_ = resolves;
}

std::vector<FakeNameResolver::Call> FakeNameResolver::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::size_t FakeNameResolver::callCount() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

}  // namespace korvanta
