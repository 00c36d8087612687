/*
 * Pushes first and trims afterwards, so even a capacity of 1 keeps the newest line.
 */
#include "app/base/vpn/run_log.h"

namespace korvanta::app {

void RunLog::append(std::string line) {
  lines_.push_back(std::move(line));
  while (lines_.size() > capacity_) lines_.pop_front();
}

}  // namespace korvanta::app
