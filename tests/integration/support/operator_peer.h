/*
 * Runs the operator program for a test and sends it HTTP requests. The constructor blocks until
 * the child has printed its listening line, takes the base URL from that line, and throws if this
 * fails, so a constructed object has an address to talk to. Each request then runs a separate curl
 * process and turns its output into a status and a body.
 */
#pragma once
// korvanta-operator as a child process on 127.0.0.1 and a curl-based client for it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/integration/support/child_process.h"

namespace korvanta::test_support {

struct HttpAnswer {
  int status = 0;
  std::string body;
};

class OperatorPeer {
 public:
  static std::string program() {
    return std::string(KORVANTA_BINARY_DIR) + "/tools/korvanta-operator";
  }

  // Starts the server on a free port with `args` added and waits for its first line.
  OperatorPeer(std::vector<std::string> args, const std::filesystem::path& logFile) {
    // Port 0 leaves the choice of port to the child, so the real address is known only from what
    // it prints.
    args.insert(args.begin(), {program(), "--port", "0"});
    child_ = std::make_unique<ChildProcess>(std::move(args), logFile);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    const std::string prefix = "korvanta-operator listening on ";
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string out = child_->output();
      const auto newline = out.find('\n');
      // The line is parsed only once its newline has arrived, so a half-written address is never
      // taken.
      if (newline != std::string::npos) {
        firstLine_ = out.substr(0, newline);
        if (firstLine_.rfind(prefix, 0) != 0)
          throw std::runtime_error("unexpected first line: " + out);
        baseUrl_ = firstLine_.substr(prefix.size());
        return;
      }
      // Checked after the output, so a child that dies early is reported at once with its exit
      // description rather than after the full 15 seconds.
      if (!child_->running())
        throw std::runtime_error("korvanta-operator " + child_->exitDescription() + ": " + out);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("korvanta-operator did not start: " + child_->output());
  }

  void stop() { child_->stop(); }
  const std::string& baseUrl() const { return baseUrl_; }
  std::string output() const { return child_->output(); }

  // One request with curl; `token` adds the bearer header, `body` is sent as JSON.
  HttpAnswer request(const std::string& method, const std::string& pathOrUrl,
                     const std::string& token = "", const std::string& body = "") const {
    const std::string url =
        pathOrUrl.rfind("http://", 0) == 0 ? pathOrUrl : baseUrl_ + pathOrUrl;
    // The -w format puts the status on a line of its own after the body. Without --fail, curl also
    // succeeds on answers such as 404, so these return as a status and do not throw.
    std::vector<std::string> argv{"curl", "-sS", "--noproxy", "*", "-X", method,
                                  "-w", "\n%{http_code}", "--max-time", "30"};
    if (!token.empty()) argv.insert(argv.end(), {"-H", "Authorization: Bearer " + token});
    if (!body.empty())
      argv.insert(argv.end(), {"-H", "Content-Type: application/json", "--data-binary", body});
    argv.push_back(url);
    const auto curl = findOnPath("curl");
    if (!curl) throw std::runtime_error("curl is not installed");
    argv[0] = curl->string();
    // Longer than curl's own 30-second limit, so curl normally gives up first and reports the
    // reason itself.
    const CommandResult result = runCommand(argv, std::chrono::seconds(40));
    if (!result.succeeded()) throw std::runtime_error("curl failed: " + result.describe());
    // Splitting at the last newline keeps those inside the body: "a\nb\n\n200" gives status 200
    // and body "a\nb\n".
    const auto newline = result.out.rfind('\n');
    if (newline == std::string::npos) throw std::runtime_error("no status from curl");
    return HttpAnswer{std::stoi(result.out.substr(newline + 1)), result.out.substr(0, newline)};
  }

 private:
  std::unique_ptr<ChildProcess> child_;
  std::string firstLine_;
  std::string baseUrl_;
};

}  // namespace korvanta::test_support
