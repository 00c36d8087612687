#pragma once
// Rules for the core's service sections: "log", "dns", "policy", "stats" and "api".
#include "tools/xray_rules/field_reader.h"

namespace korvanta::tools {

void checkLog(FieldReader& reader, const Field& log);
void checkDns(FieldReader& reader, const Field& dns);
void checkPolicy(FieldReader& reader, const Field& policy);
void checkStats(FieldReader& reader, const Field& stats);
void checkApi(FieldReader& reader, const Field& api);

}  // namespace korvanta::tools
