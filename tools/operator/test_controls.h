#pragma once
// Test controls given on the command line: forced failures ("METHOD PATH=STATUS[:BODY]")
// and answer delays ("METHOD PATH=MS"), matched on the method and the exact path.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/operator/http_exchange.h"

namespace korvanta::operator_server {

struct FailRule {
  std::string method;
  std::string path;
  Reply reply;
};

struct DelayRule {
  std::string method;
  std::string path;
  int64_t delayMs = 0;
};

// Both throw std::invalid_argument with the reason for a malformed rule.
FailRule parseFailRule(const std::string& text);
DelayRule parseDelayRule(const std::string& text);

struct TestControls {
  std::vector<FailRule> failures;
  std::vector<DelayRule> delays;

  std::optional<Reply> forcedReply(const Request& request) const;
  int64_t delayFor(const Request& request) const;
};

}  // namespace korvanta::operator_server
