/*
 * Decides by syntax alone, without a name lookup, whether typed text is an http or https address.
 * isHttpAddress strips the scheme, checks each byte of what is left, then cuts out the authority
 * and has its host and port checked. The byte check runs first and covers path and query too, so
 * the later steps work on text without blanks or control characters.
 */
#include "app/base/models/web_address.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <array>
#include <cctype>
#include <string>

namespace korvanta::app::web_address {
namespace {

constexpr int kMaxPort = 65535;

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Characters no address may hold as typed; bytes from 0x80 up (non-ASCII names and paths)
// are left to the request, which encodes them.
bool isForbidden(unsigned char c) {
  static constexpr std::string_view kUnsafe = "\"<>\\^`{|}";
  return c <= 0x20 || c == 0x7F || kUnsafe.find(static_cast<char>(c)) != std::string_view::npos;
}

// Every byte allowed and every "%" followed by two hex digits.
bool isCleanText(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isForbidden(static_cast<unsigned char>(text[i]))) return false;
    // A "%" needs two characters after it: for "%4" the size test stops a read past the end, while
    // "%41" passes.
    if (text[i] == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])))
      return false;
  }
  return true;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// A host name or IPv4 address: letters, digits, "-", "." and "_", or non-ASCII bytes of an
// international name; no empty label.
bool isHostName(std::string_view host) {
  // An empty label shows as a leading dot or as two dots in a row; a single dot after the last
  // label is accepted.
  if (host.empty() || host.front() == '.' || host.find("..") != std::string_view::npos)
    return false;
  for (char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && !std::isalnum(byte) && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

bool isIpv6(std::string_view inner) {
  std::array<unsigned char, 16> bytes{};
  // inet_pton needs a terminated string, which a view does not promise, hence the copy; a result
  // of 1 means a well-formed address.
  return ::inet_pton(AF_INET6, std::string(inner).c_str(), bytes.data()) == 1;
}

// Digits only, 1..65535.
bool isPort(std::string_view digits) {
  // Five digits at most keep the sum below 100000, so port cannot overflow; leading zeros are
  // accepted, as in "00080".
  if (digits.empty() || digits.size() > 5) return false;
  int port = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= kMaxPort;
}

// "host", "host:port", "[v6]" or "[v6]:port".
bool isAuthority(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  bool hasPort = false;
  // Brackets are handled first, because the colons inside them belong to the address and do not
  // start a port.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    if (!isIpv6(authority.substr(1, close - 1))) return false;
    const std::string_view after = authority.substr(close + 1);
    if (after.empty()) return true;
    if (after.front() != ':') return false;
    return isPort(after.substr(1));
  }
  if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    hasPort = true;
  }
  // hasPort tells "host:" from "host": the first has an empty port and is refused.
  return isHostName(host) && (!hasPort || isPort(port));
}

}  // namespace

bool isHttpAddress(std::string_view text) {
  std::string_view rest;
  if (startsWithNoCase(text, "https://")) rest = text.substr(8);
  else if (startsWithNoCase(text, "http://")) rest = text.substr(7);
  else return false;
  if (!isCleanText(rest)) return false;
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // The search is limited to the authority, so an "@" in the path or query is accepted.
  if (authority.find('@') != std::string_view::npos) return false;
  return isAuthority(authority);
}

}  // namespace korvanta::app::web_address
