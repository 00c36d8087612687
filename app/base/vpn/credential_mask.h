#pragma once
// Core configurations carry a node's credentials; a line that shows one in a log uses this
// masked form. Xray JSON: the values of credential keys (passwords, ids/uuids, keys,
// secrets, tokens) anywhere in the document become "***". OpenVPN profiles: the bodies of
// inline key blocks (<key>, <tls-auth>, <tls-crypt>, <secret>, <auth-user-pass>…) become
// "***". Text that is neither is masked line by line where a credential key is followed
// by ":" or "=".
#include <string>
#include <string_view>

namespace korvanta::app {

inline constexpr std::string_view kMaskedValue = "***";

std::string maskCredentials(std::string_view configuration);

}  // namespace korvanta::app
