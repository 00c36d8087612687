#pragma once
// The refresh shared by the account holders (daily prize, referral summary and rewards):
// one request at a time per holder; signed out resets the holder to its initial state
// without a request; an expired session reaches the caller; any other failure keeps the
// state shown before.
#include <QCoroTask>
#include <exception>
#include <string>
#include <utility>

#include "app/base/core/app_exception.h"

namespace korvanta::app {

// `fetch(token)` returns the task of the API answer; `publish(value)` sets the state. The
// holder that owns `busy` must outlive the task.
template <typename Value, typename Fetch, typename Publish>
QCoro::Task<> guardedRefresh(bool& busy, std::string token, Value initial, Fetch fetch,
                             Publish publish) {
  if (busy) co_return;
  busy = true;
  if (token.empty()) {
    publish(std::move(initial));
    busy = false;
    co_return;
  }
  std::exception_ptr expired;
  try {
    publish(co_await fetch(std::move(token)));
  } catch (const AuthSessionExpired&) {
    expired = std::current_exception();
  } catch (const std::exception&) {
    // Network, server and format failures: the screen keeps what it showed.
  }
  busy = false;
  if (expired) std::rethrow_exception(expired);
}

}  // namespace korvanta::app
