#pragma once
// A subscription's address as a listing may print it. Subscription addresses usually carry
// the account's secret (in a query parameter or as a path segment), and a subscription can
// hold share links inline, each with its node's credentials.
#include <string>
#include <string_view>

namespace korvanta::app {

// For an http:// or https:// address: scheme, host and port as they are; a user name and
// password before the host become "***@"; a path segment or query value that looks like a
// secret (16 or more characters with a digit in them, or 32 or more of any kind) becomes
// "***", as does the value of any credential-named query parameter (token, key, auth, …,
// masked as core configurations are); the fragment is dropped. Anything else (inline share
// links) is "***" as a whole.
std::string maskSubscriptionUrl(std::string_view url);

}  // namespace korvanta::app
