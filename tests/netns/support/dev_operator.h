#pragma once

// The dev operator server as a child process of a namespace test, with the nodes the
// test gives it, and the waiting the command-line tests share.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/integration/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace korvanta::test {

// Polls `done` until it holds or a generous limit passes.
template <typename Done>
bool eventually(Done done, std::chrono::seconds limit = std::chrono::seconds(40)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The rest of the line after `marker`; empty when `text` has none.
inline std::string firstLineAfter(const std::string& text, const std::string& marker) {
  const auto at = text.find(marker);
  if (at == std::string::npos) return "";
  const auto end = text.find('\n', at);
  return text.substr(at + marker.size(), end - at - marker.size());
}

// Started in `folder` (in the calling thread's namespace) serving `nodes`; ready() says
// whether it came up, and then baseUrl and password are the demo account's.
class DevOperator {
 public:
  DevOperator(const std::filesystem::path& folder, const std::string& nodes)
      : process_(start(folder, nodes), folder / "operator.log") {
    ready_ = eventually([&] { return process_.output().find("demo account") != std::string::npos; });
    baseUrl = firstLineAfter(process_.output(), "listening on ");
    password = firstLineAfter(process_.output(), "demo account: demo / ");
  }

  bool ready() const { return ready_; }
  std::string output() { return process_.output(); }

  std::string baseUrl;
  std::string password;

 private:
  static std::vector<std::string> start(const std::filesystem::path& folder, const std::string& nodes) {
    test_support::writeFile(folder / "nodes.txt", nodes);
    return {std::string(KORVANTA_BINARY_DIR) + "/tools/korvanta-operator", "--port", "0", "--data",
            (folder / "operator.json").string(), "--nodes", (folder / "nodes.txt").string()};
  }

  test_support::ChildProcess process_;
  bool ready_ = false;
};

}  // namespace korvanta::test
