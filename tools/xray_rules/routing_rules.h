#pragma once
// Rules for "routing" and for the route the statistics API depends on.
#include "tools/xray_rules/field_reader.h"

namespace korvanta::tools {

void checkRouting(FieldReader& reader, const Field& routing);

// With the StatsService on, queries arrive on the inbound tagged like api.tag and must be
// routed to the outbound the core registers under that same tag.
void checkStatsApiRoute(RuleReport& report, const Field& root);

}  // namespace korvanta::tools
