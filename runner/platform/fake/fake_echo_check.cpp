/*
 * Plays back scripted ping outcomes without touching the network. One mutex covers taking an
 * outcome and recording the call, so concurrent pings are recorded in script order.
 */
#include "runner/platform/fake/fake_echo_check.h"

#include <cerrno>

namespace korvanta {

SysStatus FakeEchoCheck::ping(const IpAddress& target, std::uint32_t timeoutMs) {
  std::lock_guard lock(mutex_);
  bool answers = default_;
  if (!script_.empty()) {
    answers = script_.front();
    script_.pop_front();
  }
  calls_.push_back({target, timeoutMs, answers});
  return answers ? SysStatus::success() : SysStatus::fromErrno(ETIMEDOUT);
}

// New outcomes queue behind those not yet used: script({false}) and then script({true}) give one
// loss, then one reply.
void FakeEchoCheck::script(const std::vector<bool>& outcomes) {
  std::lock_guard lock(mutex_);
  script_.insert(script_.end(), outcomes.begin(), outcomes.end());
}

void FakeEchoCheck::setDefault(bool answers) {
  std::lock_guard lock(mutex_);
  default_ = answers;
}

std::vector<FakeEchoCheck::Call> FakeEchoCheck::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::size_t FakeEchoCheck::callCount() const {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

}  // namespace korvanta
