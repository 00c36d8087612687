/*
 * Cuts a share link, already without its scheme, into remark, query, user and host parts, and then
 * the host part into address and port. The user and host parts are views into the caller's text,
 * which must outlive them, while the address and remark are copies.
 */
#include "app/base/protocols/link_anatomy.h"

#include <stdexcept>

#include "app/base/protocols/link_encoding.h"

namespace korvanta::app::link_anatomy {

FragmentSplit splitFragment(std::string_view afterScheme) {
  const std::size_t hash = afterScheme.find('#');
  if (hash == std::string_view::npos) return {std::string(), afterScheme};
  return {link_encoding::percentDecode(afterScheme.substr(hash + 1), false),
          afterScheme.substr(0, hash)};
}

LinkParts splitLink(std::string_view afterScheme) {
  // The remark goes first because it may itself contain "?" or "@". The query follows, so that an
  // "@" in a parameter is not taken for the user separator.
  auto [remark, rest] = splitFragment(afterScheme);
  LinkParts parts;
  parts.remark = std::move(remark);
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    parts.params = link_text::QueryParams::parse(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  // Searching from the right keeps an "@" inside the user part: "a@b@host:1" gives user "a@b".
  const std::size_t at = rest.rfind('@');
  if (at == std::string_view::npos) {
    parts.hostPart = rest;
  } else {
    parts.userPart = rest.substr(0, at);
    parts.hostPart = rest.substr(at + 1);
  }
  return parts;
}

HostPort splitHostPort(std::string_view hostPart, int defaultPort) {
  // "vless://id@host:8443/?type=ws" is a common form: the authority ends at the "/", and
  // where the query is still attached (Shadowsocks' "host:8443?plugin=…") at the "?".
  // (A plain loop: find_first_of calls memchr once per character.)
  std::size_t end = 0;
  while (end < hostPart.size() && hostPart[end] != '/' && hostPart[end] != '?') ++end;
  hostPart = hostPart.substr(0, end);
  if (!hostPart.empty() && hostPart.front() == '[') {
    // An IPv6 literal: "[2001:db8::1]:443".
    const std::size_t close = hostPart.find(']');
    if (close == std::string_view::npos)
      throw std::invalid_argument("share link host part has '[' without ']'");
    const std::string_view after = hostPart.substr(close + 1);
    if (after.empty() || after.front() != ':')
      throw std::out_of_range("share link host part has no ':' before the port");
    // The brackets are dropped: "[2001:db8::1]:443" gives address "2001:db8::1" and port 443.
    return {std::string(hostPart.substr(1, close - 1)),
            link_text::parseDecimal(after.substr(1)).value_or(defaultPort)};
  }
  const std::size_t first = hostPart.find(':');
  if (first == std::string_view::npos)
    throw std::out_of_range("share link host part has no ':' before the port");
  std::string_view portPiece = hostPart.substr(first + 1);
  // Without a second ":" find returns npos, and substr then keeps the whole piece.
  portPiece = portPiece.substr(0, portPiece.find(':'));
  return {std::string(hostPart.substr(0, first)),
          link_text::parseDecimal(portPiece).value_or(defaultPort)};
}

}  // namespace korvanta::app::link_anatomy
