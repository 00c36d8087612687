/*
 * Holds the input checks that route handlers share: the bearer token, a JSON object body and
 * integer query parameters. Each reports bad input through its return value, leaving the handler
 * to send the answer.
 */
#include "tools/operator/service_context.h"

#include <charconv>

namespace korvanta::operator_server {

std::variant<Caller, Reply> authenticate(ServiceContext& context, const Request& request,
                                         int64_t nowMs) {
  // Lower case and with its space, since only the header side is lowered below. The header must be
  // longer than this, so "Bearer " without a token is refused.
  constexpr std::string_view kScheme = "bearer ";
  const std::string& header = request.authorization;
  bool hasScheme = header.size() > kScheme.size();
  for (size_t i = 0; hasScheme && i < kScheme.size(); ++i)
    hasScheme = std::tolower(static_cast<unsigned char>(header[i])) == kScheme[i];
  if (!hasScheme) return errorReply(401, "missing bearer token");
  const std::string token = header.substr(kScheme.size());
  const auto username = context.tokens.resolve(token, nowMs);
  if (!username) return errorReply(401, "invalid or expired token");
  // account points at the stored record, so handlers edit it in place.
  return Caller{context.store.account(*username), token};
}

std::optional<Json> jsonObjectBody(const Request& request) {
  Json body = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  return body;
}

std::optional<int64_t> queryInteger(const Request& request, const std::string& key,
                                    int64_t fallback, int64_t minimum, int64_t maximum) {
  const auto found = request.query.find(key);
  // An empty value, as in "?limit=", counts as absent.
  if (found == request.query.end() || found->second.empty()) return fallback;
  int64_t value = 0;
  const auto& text = found->second;
  // from_chars stops at the first character that does not fit, so "10x" is caught by comparing end
  // with the end of the text.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < minimum ||
      value > maximum)
    return std::nullopt;
  return value;
}

}  // namespace korvanta::operator_server
