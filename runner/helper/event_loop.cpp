/*
 * Passes tasks through a mutex-guarded queue to the thread inside run(), in posting order. The
 * quit flag is never cleared, so quit() also works before run().
 */
#include "runner/helper/event_loop.h"

namespace korvanta {

void EventLoop::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (quitting_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void EventLoop::run() {
  while (true) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return quitting_ || !queue_.empty(); });
      if (quitting_) {
        std::deque<Task> dropped;
        dropped.swap(queue_);
        lock.unlock();
        return;  // `dropped` goes outside the lock: a task's captures may post
      }
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so a task may itself call post() or quit().
    task();
  }
}

void EventLoop::quit() {
  {
    std::lock_guard lock(mutex_);
    quitting_ = true;
  }
  wake_.notify_all();
}

}  // namespace korvanta
