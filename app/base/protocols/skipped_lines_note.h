#pragma once
// The run-log line that tells a user which lines of a subscription were left out and why,
// so that nodes missing from the list are explained.
#include <string>
#include <string_view>

#include "app/base/protocols/protocol_parser.h"

namespace korvanta::app {

// Empty when no line was skipped. Reasons and the name may quote what the subscription
// gave, so each is made one short line of printable text.
std::string skippedLinesNote(std::string_view subscriptionName,
                             const SubscriptionParseResult& result);

}  // namespace korvanta::app
