#pragma once
// Runs a coroutine to completion on a nested event loop. Failures are caught inside the
// coroutine and rethrown here, so a throwing task never leaves the loop waiting.
#include <QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>

namespace korvanta::app::test_support {

template <typename T>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr failure;
};

template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
  Outcome<T> outcome;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      outcome.value = true;
    } else {
      outcome.value = co_await std::move(task);
    }
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}

template <typename T>
T await(QCoro::Task<T> task) {
  Outcome<T> outcome = QCoro::waitFor(capture(std::move(task)));
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome.value);
}

// The failure of a task that is expected to fail; nullptr when it succeeded.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
  return QCoro::waitFor(capture(std::move(task))).failure;
}

}  // namespace korvanta::app::test_support
