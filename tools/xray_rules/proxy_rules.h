#pragma once
// Rules for the "inbounds" and "outbounds" lists: known protocols and the settings of
// the protocols this client writes.
#include "tools/xray_rules/field_reader.h"

namespace korvanta::tools {

void checkInbounds(FieldReader& reader, const Field& inbounds);
void checkOutbounds(FieldReader& reader, const Field& outbounds);

}  // namespace korvanta::tools
