#include "app/base/protocols/uri_scheme.h"

#include <cctype>

namespace korvanta::app {

std::string leadingScheme(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  // The cast matters: isalpha is undefined for a negative char, as UTF-8 bytes can be.
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return {};
  std::string scheme;
  for (const char c : text.substr(0, colon)) {
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(u));
  }
  return scheme;
}

}  // namespace korvanta::app
