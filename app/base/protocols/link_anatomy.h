#pragma once
// The shared shape of URL-like share links: scheme://user@host:port?query#remark.
#include <optional>
#include <string>
#include <string_view>

#include "app/base/protocols/link_text.h"

namespace korvanta::app::link_anatomy {

struct FragmentSplit {
  std::string remark;     // percent-decoded text after the first "#" ("+" stays); "" without "#"
  std::string_view rest;  // the text before that "#"
};

// Throws std::invalid_argument when the remark has a bad escape or is not UTF-8.
FragmentSplit splitFragment(std::string_view afterScheme);

struct LinkParts {
  std::string remark;
  link_text::QueryParams params;
  std::optional<std::string_view> userPart;  // before the last "@"; nothing without "@"
  std::string_view hostPart;                 // after the last "@" (everything without "@")
};

// Fragment, then query, then user and host parts. Throws std::invalid_argument for bad
// escapes in the remark or the query.
LinkParts splitLink(std::string_view afterScheme);

struct HostPort {
  std::string address;
  int port = 0;
};

// Splits "host:port" or "[ipv6]:port". A path or query after the authority ("host:8443/…",
// "host:8443?…") is not part of the port. Otherwise the text is split at every ":": the
// first piece is the address, the second the port; a port piece that is not a decimal
// number gives `defaultPort`. Throws std::out_of_range when there is no ":" before the
// port, std::invalid_argument for a "[" without "]".
HostPort splitHostPort(std::string_view hostPart, int defaultPort);

}  // namespace korvanta::app::link_anatomy
