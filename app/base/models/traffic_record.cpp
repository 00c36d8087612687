/*
 * Converts the daily and per-node traffic records to and from their stored JSON objects, with
 * date-times held as epoch milliseconds.
 */
#include "app/base/models/traffic_record.h"

#include "app/base/models/record_fields.h"

namespace korvanta::app {

Json TrafficRecord::toMap() const {
  return Json{{"date", toEpochMs(date)}, {"bytesIn", bytesIn}, {"bytesOut", bytesOut}};
}

TrafficRecord TrafficRecord::fromMap(const Json& map) {
  const record::Fields fields(map, "TrafficRecord");
  TrafficRecord traffic;
  // The keys are all required, so an incomplete record throws instead of being read as zero
  // traffic.
  traffic.date = fields.requiredEpochMs("date");
  traffic.bytesIn = fields.requiredTruncatedNumber("bytesIn");
  traffic.bytesOut = fields.requiredTruncatedNumber("bytesOut");
  return traffic;
}

Json ServerTraffic::toMap() const {
  return Json{{"serverId", serverId},
              {"serverRemark", serverRemark},
              {"totalIn", totalIn},
              {"totalOut", totalOut},
              {"lastUsed", toEpochMs(lastUsed)}};
}

ServerTraffic ServerTraffic::fromMap(const Json& map) {
  const record::Fields fields(map, "ServerTraffic");
  ServerTraffic traffic;
  traffic.serverId = fields.requiredString("serverId");
  traffic.serverRemark = fields.requiredString("serverRemark");
  traffic.totalIn = fields.requiredTruncatedNumber("totalIn");
  traffic.totalOut = fields.requiredTruncatedNumber("totalOut");
  // Unlike the day's date above, this time may be stored as a fractional number, whose fraction is
  // dropped.
  traffic.lastUsed = fields.requiredTruncatedEpochMs("lastUsed");
  return traffic;
}

}  // namespace korvanta::app
