#pragma once
// Small helpers shared by the share-link tests.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "app/base/core/app_exception.h"
#include "app/base/core/json.h"
#include "app/base/protocols/link_encoding.h"
#include "app/base/protocols/protocol_parser.h"

namespace korvanta::app::test {

// Compares key order and values: both sides are written compactly in document order.
inline void expectSameJson(const Json& actual, std::string_view expectedText) {
  EXPECT_EQ(actual.dump(), Json::parse(expectedText).dump());
}

inline std::string base64(std::string_view text) { return link_encoding::encodeBase64(text); }

inline std::string vmessLink(std::string_view payloadJson) {
  return "vmess://" + base64(payloadJson);
}

// Parses a line that must yield a server.
inline ParsedServer parseOne(std::string_view line) {
  auto server = ProtocolParser::parseSingle(line);
  if (!server) throw std::logic_error("no server parsed from: " + std::string(line));
  return std::move(*server);
}

// How parseSingle fails on `line`: "ParseException: <message>", "out_of_range",
// "invalid_argument", "json", "no failure" or "no result".
inline std::string failureOf(std::string_view line) {
  try {
    return ProtocolParser::parseSingle(line) ? "no failure" : "no result";
  } catch (const ParseException& e) {
    return std::string("ParseException: ") + e.message();
  } catch (const std::out_of_range&) {
    return "out_of_range";
  } catch (const std::invalid_argument&) {
    return "invalid_argument";
  } catch (const nlohmann::json::exception&) {
    return "json";
  }
}

}  // namespace korvanta::app::test
