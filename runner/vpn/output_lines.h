#pragma once

// Splits a child's output, which arrives in arbitrary chunks, into lines.

#include <string>
#include <string_view>
#include <vector>

namespace korvanta {

class OutputLines {
 public:
  // Appends `chunk` and returns every line it completed, without the line feed and
  // without one carriage return before it.
  std::vector<std::string> append(std::string_view chunk);
  // The text after the last line feed.
  const std::string& pending() const { return pending_; }

 private:
  std::string pending_;
};

}  // namespace korvanta
