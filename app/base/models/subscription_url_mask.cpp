/*
 * Rewrites an http or https address for printing, with the parts that look secret masked, and
 * answers with the mask alone for other text. maskSubscriptionUrl cuts the trimmed text into
 * scheme, authority, path and query, hands path and query to their own maskers and joins the
 * results in the same order. Both maskers put their segments or values through looksSecret, while
 * credential names in the query are left to maskCredentials.
 */
#include "app/base/models/subscription_url_mask.h"

#include <algorithm>
#include <cctype>

#include "app/base/vpn/credential_mask.h"

namespace korvanta::app {
namespace {

// Long enough that a word of a path ("subscribe", "generate_204") stays readable.
constexpr std::size_t kSecretWithDigitLength = 16;
// From this length on a part counts as secret even without a digit.
constexpr std::size_t kSecretLength = 32;

std::string_view trimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The prefix must be given in lower case, since only the text is lowered before comparing.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char c) {
           return p == std::tolower(static_cast<unsigned char>(c));
         });
}

bool looksSecret(std::string_view part) {
  if (part.size() >= kSecretLength) return true;
  return part.size() >= kSecretWithDigitLength &&
         std::any_of(part.begin(), part.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Each "/"-separated piece kept, or "***" when it looks like a secret.
std::string maskedPath(std::string_view path) {
  std::string out;
  while (!path.empty()) {
    // The search starts at 1 to step over the slash that opens the piece, so "/sub/abc" is cut
    // into "/sub" and "/abc"; a search from 0 would find that same slash again and the loop would
    // not advance.
    const std::size_t slash = path.find('/', 1);
    const std::string_view piece = path.substr(0, slash);
    const bool leadingSlash = piece.starts_with('/');
    const std::string_view segment = leadingSlash ? piece.substr(1) : piece;
    out += leadingSlash ? "/" : "";
    out += looksSecret(segment) ? std::string(kMaskedValue) : std::string(segment);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  return out;
}

// "?a=b&c=d" with credential-named values masked as configurations are, then any value
// that looks like a secret.
std::string maskedQuery(std::string_view query) {
  // The loop below works on views into this string, so it has to stay alive until the end.
  const std::string named = maskCredentials(query);
  std::string out;
  std::string_view rest(named);
  while (!rest.empty()) {
    // As in maskedPath, the search skips the leading "?" or "&", which stays part of the pair and
    // is copied out with it.
    const std::size_t next = rest.find('&', 1);
    const std::string_view pair = rest.substr(0, next);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && looksSecret(pair.substr(equals + 1)))
      out += std::string(pair.substr(0, equals + 1)) + std::string(kMaskedValue);
    else
      out += pair;
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
  }
  return out;
}

}  // namespace

std::string maskSubscriptionUrl(std::string_view url) {
  const std::string_view address = trimBlanks(url);
  std::size_t schemeEnd = 0;
  if (startsWithNoCase(address, "https://")) schemeEnd = 8;
  else if (startsWithNoCase(address, "http://")) schemeEnd = 7;
  else return std::string(kMaskedValue);

  std::string_view rest = address.substr(schemeEnd);
  // The fragment goes first, so a "/" or "?" after the "#" cannot be taken for the end of the
  // authority.
  rest = rest.substr(0, rest.find('#'));
  const std::size_t authorityEnd = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authorityEnd);
  const std::string_view tail =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

  std::string out(address.substr(0, schemeEnd));
  // The last "@" is the divider, so a password with an "@" of its own is covered too: "u:p@q@host"
  // becomes "***@host".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    out += std::string(kMaskedValue) + "@";
    authority = authority.substr(at + 1);
  }
  out += authority;
  const std::size_t question = tail.find('?');
  out += maskedPath(tail.substr(0, question));
  if (question != std::string_view::npos) out += maskedQuery(tail.substr(question));
  return out;
}

}  // namespace korvanta::app
