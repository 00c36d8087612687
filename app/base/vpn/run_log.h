#pragma once
// The lines of the current run (host steps, core output, the manager's own lines) that
// the logs screen shows: at most `capacity` lines, the newest last; the oldest go first.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace korvanta::app {

class RunLog {
 public:
  static constexpr std::size_t kDefaultCapacity = 500;

  explicit RunLog(std::size_t capacity = kDefaultCapacity)
      : capacity_(capacity == 0 ? 1 : capacity) {}

  void append(std::string line);
  void clear() { lines_.clear(); }

  std::vector<std::string> lines() const { return {lines_.begin(), lines_.end()}; }
  std::size_t size() const { return lines_.size(); }
  std::size_t capacity() const { return capacity_; }

 private:
  std::size_t capacity_;
  std::deque<std::string> lines_;
};

}  // namespace korvanta::app
