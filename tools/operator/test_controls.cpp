/*
 * Parses command-line rule texts into failure and delay rules and looks them up for a request.
 * Both parsers take the method, path and value from splitRule, then read the value in their own
 * way: a status with an optional body, or a number of milliseconds. The lookups walk the rules in
 * vector order, so the first match wins and a later duplicate has no effect.
 */
#include "tools/operator/test_controls.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace korvanta::operator_server {

namespace {

struct Target {
  std::string method;
  std::string path;
  std::string value;
};

// "METHOD PATH=VALUE"
Target splitRule(const std::string& text) {
  const auto space = text.find(' ');
  // The search starts at the space and the first '=' ends the path: "get /a=503:x=1" splits into
  // GET, /a and 503:x=1.
  const auto equals = text.find('=', space == std::string::npos ? 0 : space);
  if (space == std::string::npos || equals == std::string::npos || space == 0)
    throw std::invalid_argument("expected 'METHOD PATH=VALUE', got '" + text + "'");
  Target target{text.substr(0, space), text.substr(space + 1, equals - space - 1),
                text.substr(equals + 1)};
  std::transform(target.method.begin(), target.method.end(), target.method.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (target.path.empty() || target.path.front() != '/')
    throw std::invalid_argument("the path must start with '/' in '" + text + "'");
  return target;
}

int64_t parseNumber(const std::string& text, int64_t minimum, int64_t maximum,
                    const std::string& rule) {
  int64_t value = 0;
  // from_chars skips no blanks and stops at the first non-digit, so the end check is what rejects
  // "503 " or "5x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value < minimum || value > maximum)
    throw std::invalid_argument("'" + text + "' is not a number from " +
                                std::to_string(minimum) + " to " + std::to_string(maximum) +
                                " in '" + rule + "'");
  return value;
}

bool matches(const std::string& method, const std::string& path, const Request& request) {
  return method == request.method && path == request.path;
}

}  // namespace

FailRule parseFailRule(const std::string& text) {
  Target target = splitRule(text);
  const auto colon = target.value.find(':');
  const int status = static_cast<int>(
      parseNumber(target.value.substr(0, colon), 100, 599, text));
  Reply reply;
  reply.status = status;
  if (colon == std::string::npos) {
    reply = errorReply(status, "injected failure");
  } else {
    reply.body = target.value.substr(colon + 1);
    // With exceptions off, a failed parse gives a discarded value. Any valid JSON counts, even a
    // bare 42, while an empty body after the colon becomes plain text.
    const bool isJson = !Json::parse(reply.body, nullptr, false).is_discarded();
    reply.contentType = isJson ? "application/json" : "text/plain; charset=utf-8";
  }
  return FailRule{target.method, target.path, reply};
}

DelayRule parseDelayRule(const std::string& text) {
  Target target = splitRule(text);
  return DelayRule{target.method, target.path, parseNumber(target.value, 0, 600'000, text)};
}

std::optional<Reply> TestControls::forcedReply(const Request& request) const {
  for (const FailRule& rule : failures)
    if (matches(rule.method, rule.path, request)) return rule.reply;
  return std::nullopt;
}

int64_t TestControls::delayFor(const Request& request) const {
  for (const DelayRule& rule : delays)
    if (matches(rule.method, rule.path, request)) return rule.delayMs;
  return 0;
}

}  // namespace korvanta::operator_server
