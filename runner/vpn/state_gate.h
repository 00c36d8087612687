#pragma once

// Lets through only real changes of the connection state, from whichever backend reports
// them: the same state twice, a "disconnected" before anything was up, and the stop of
// what ran before that a start does first (a node switch goes connected → connecting →
// connected, with no "disconnected" in between) say nothing. A start that fails after
// ending a connection reports "disconnected" once it is over. Thread-safe.

#include <functional>
#include <mutex>
#include <string>

namespace korvanta {

class StateGate {
 public:
  using Forward = std::function<void(const std::string& status, const std::string& error)>;

  // Where the states that pass go from now on.
  void setForward(Forward forward);
  void report(const std::string& status, const std::string& error);

  // Around a start: while it runs, "disconnected" without an error is its own stop.
  void beginStart();
  void endStart(bool started);

 private:
  void forwardLocked(const std::string& status, const std::string& error);

  std::mutex mutex_;
  Forward forward_;
  std::string lastStatus_ = "disconnected";
  std::string lastError_;
  bool starting_ = false;
};

}  // namespace korvanta
