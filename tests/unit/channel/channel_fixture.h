#pragma once

// Two connected messenger ends, each with its own queue, so a test sees on which side
// and in which order work runs.

#include <memory>

#include "channel/in_process_messenger.h"
#include "channel/task_runner.h"

namespace korvanta::testing {

struct ChannelFixture {
  std::shared_ptr<QueuedTaskRunner> appRunner = std::make_shared<QueuedTaskRunner>();
  std::shared_ptr<QueuedTaskRunner> hostRunner = std::make_shared<QueuedTaskRunner>();
  InProcessMessenger::Pair messengers = InProcessMessenger::createPair(appRunner, hostRunner);

  BinaryMessenger& app() { return *messengers.app; }
  BinaryMessenger& host() { return *messengers.host; }

  // Runs both ends until neither has anything left to do.
  void deliverAll() {
    while (hostRunner->runUntilIdle() + appRunner->runUntilIdle() > 0) {
    }
  }
};

}  // namespace korvanta::testing
