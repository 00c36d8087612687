/*
 * Runs the section checks over a whole configuration and hands back either the violations or the
 * warnings they gathered. The public functions share inspect, which builds a fresh report per
 * call, so calls do not affect each other. Text input is parsed first and then takes the same path
 * as a ready JSON value.
 */
#include "tools/xray_rules/xray_config_rules.h"

#include "tools/xray_rules/field_reader.h"
#include "tools/xray_rules/proxy_rules.h"
#include "tools/xray_rules/routing_rules.h"
#include "tools/xray_rules/service_rules.h"

namespace korvanta::tools {
namespace {

RuleReport inspect(const Json& config) {
  RuleReport report;
  FieldReader reader(report);
  const Field root = rootField(config);
  // A null root is reported here by hand and ends the run, as there are no sections to visit.
  if (!root.present()) {
    report.violation("(root)", "expected an object, got null");
    return report;
  }
  if (reader.object(root) == nullptr) return report;
  checkLog(reader, root.member("log"));
  checkDns(reader, root.member("dns"));
  checkInbounds(reader, root.member("inbounds"));
  checkOutbounds(reader, root.member("outbounds"));
  checkRouting(reader, root.member("routing"));
  checkPolicy(reader, root.member("policy"));
  checkStats(reader, root.member("stats"));
  checkApi(reader, root.member("api"));
  // Runs on the root because this rule spans several sections.
  checkStatsApiRoute(report, root);
  return report;
}

}  // namespace

std::vector<std::string> xrayConfigViolations(const nlohmann::ordered_json& config) {
  return inspect(config).violations;
}

std::vector<std::string> xrayConfigViolations(const std::string& configText) {
  Json config;
  try {
    config = Json::parse(configText, nullptr, /*allow_exceptions=*/true,
                         /*ignore_comments=*/true);
  } catch (const Json::parse_error& error) {
    return {std::string("(root): configuration is not valid JSON: ") + error.what()};
  }
  return xrayConfigViolations(config);
}

std::vector<std::string> xrayConfigViolations(const char* configText) {
  // A null pointer becomes empty text, which fails to parse and so yields one violation instead of
  // undefined behavior.
  return xrayConfigViolations(std::string(configText == nullptr ? "" : configText));
}

std::vector<std::string> xrayConfigWarnings(const nlohmann::ordered_json& config) {
  return inspect(config).warnings;
}

}  // namespace korvanta::tools
