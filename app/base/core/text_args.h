#pragma once
// Fills the "%1".."%9" places of a translated text, as Qt's QString::arg does on the Qt
// side, so a translation may put the parts in another order than the Chinese text.
#include <initializer_list>
#include <string>
#include <string_view>

namespace korvanta::app {

// `pattern` with each "%N" (N from 1 to the number of `args`) replaced by the N-th arg, in
// one pass: an arg that itself holds "%1" is kept as written. Any other "%" stays.
std::string fillArgs(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace korvanta::app
