/*
 * Converts a subscription to and from its stored JSON object, with toMap and fromMap sharing one
 * set of key names, and makes the updated copy that follows a refresh.
 */
#include "app/base/models/subscription.h"

#include "app/base/models/record_fields.h"

namespace korvanta::app {

// A missing user agent is written out as the default, so a record saved and read back holds that
// text and compares unequal to the original.
Json Subscription::toMap() const {
  return Json{{"id", id},
              {"name", name},
              {"url", url},
              {"lastUpdate", record::orNull(lastUpdate)},
              {"serverCount", serverCount},
              {"userAgent", userAgent.value_or(std::string(kDefaultUserAgent))},
              {"enabled", enabled}};
}

Subscription Subscription::fromMap(const Json& map) {
  const record::Fields fields(map, "Subscription");
  Subscription subscription;
  subscription.id = fields.requiredString("id");
  subscription.name = fields.requiredString("name");
  subscription.url = fields.requiredString("url");
  // From here on the keys may be absent; a record without "enabled" counts as enabled.
  subscription.lastUpdate = fields.optionalEpochMs("lastUpdate");
  subscription.serverCount = fields.optionalInt("serverCount", 0);
  subscription.userAgent = fields.optionalString("userAgent");
  subscription.enabled = fields.optionalBool("enabled", true);
  return subscription;
}

Subscription Subscription::copyWith(DateTime newLastUpdate, int newServerCount) const {
  Subscription copy = *this;
  copy.lastUpdate = newLastUpdate;
  copy.serverCount = newServerCount;
  return copy;
}

}  // namespace korvanta::app
