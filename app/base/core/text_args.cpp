/*
 * Fills "%1" to "%9" in a single pass, so a "%2" inside an inserted argument stays as written.
 */
#include "app/base/core/text_args.h"

namespace korvanta::app {

std::string fillArgs(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    // args.size() stands for no match, which leaves the "%" in the text. Just one digit counts:
    // "%12" is the first argument followed by "2".
    const std::size_t index =
        next >= '1' && next <= '9' ? static_cast<std::size_t>(next - '1') : args.size();
    if (pattern[i] == '%' && index < args.size()) {
      out += *(args.begin() + index);
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

}  // namespace korvanta::app
