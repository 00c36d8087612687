#pragma once

// The helper's event thread: runs posted tasks one after another until told to quit.
// It plays the part the window thread plays in the window: channel requests and the
// backends' events are handled here.

#include <condition_variable>
#include <deque>
#include <mutex>

#include "channel/task_runner.h"

namespace korvanta {

class EventLoop final : public TaskRunner {
 public:
  // Any thread. Tasks posted after quit() are dropped.
  void post(Task task) override;
  // Runs tasks on the calling thread until quit(); the tasks still queued then are dropped.
  void run();
  // Any thread.
  void quit();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> queue_;
  bool quitting_ = false;
};

}  // namespace korvanta
