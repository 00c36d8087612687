#pragma once
// The scheme a URI starts with, as share links and subscription addresses are told apart.
#include <string>
#include <string_view>

namespace korvanta::app {

// The scheme `text` starts with (ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"),
// lower-cased; empty when it starts with none.
std::string leadingScheme(std::string_view text);

}  // namespace korvanta::app
