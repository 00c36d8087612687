/*
 * Gives a signed-in account its subscription address and serves the node list under that address.
 * The first route needs a bearer token; the second has only the secret in the path, which must
 * belong to some account. Both answer 404 when no node file is configured.
 */
#include <openssl/evp.h>

#include <fstream>
#include <vector>

#include "tools/operator/auth_routes.h"
#include "tools/operator/clock_text.h"

namespace korvanta::operator_server {

namespace {

// Every 3 bytes, rounded up, become 4 characters, plus one for the terminating NUL that
// EVP_EncodeBlock writes. For 5 bytes that is 9, and the resize to the 8 reported drops the NUL.
std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(written));
  return out;
}

// The share links of the node file: one per line; blank lines and "#" comments are skipped.
std::optional<std::string> readNodeLinks(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  // Only a file that cannot be opened gives nothing; one without links gives an empty string,
  // which is served normally.
  if (!in) return std::nullopt;
  std::string links;
  std::string line;
  while (std::getline(in, line)) {
    // Binary mode can leave a carriage return at the end of a line, so it is trimmed along with
    // blanks.
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const auto last = line.find_last_not_of(" \t\r");
    // Separates links only, so the text has no trailing newline.
    if (!links.empty()) links += '\n';
    links += line.substr(first, last - first + 1);
  }
  return links;
}

}  // namespace

void addSubscriptionRoutes(Router& router, ServiceContext& context) {
  router.add("GET", "/auth/subscription", [&context](const Request& r, const PathParams&) {
    auto caller = authenticate(context, r, nowMs());
    if (auto* failure = std::get_if<Reply>(&caller)) return *failure;
    if (context.settings.nodesFile.empty())
      return errorReply(404, "subscriptions are not enabled on this server");
    const Json& account = *std::get<Caller>(caller).account;
    return textReply(context.settings.publicBaseUrl + "/sub/" +
                     account.value("subscription_secret", "") + "\n");
  });
  router.add("GET", "/sub/*", [&context](const Request&, const PathParams& params) {
    if (context.settings.nodesFile.empty())
      return errorReply(404, "subscriptions are not enabled on this server");
    bool known = false;
    for (const auto& [name, account] : context.store.accounts().items())
      known = known || (!params[0].empty() && account.value("subscription_secret", "") == params[0]);
    if (!known) return errorReply(404, "unknown subscription");
    // Read again for each request, so edits to the file take effect without a restart.
    const auto links = readNodeLinks(context.settings.nodesFile);
    if (!links) return errorReply(500, "cannot read the node list");
    return textReply(base64(*links));
  });
}

}  // namespace korvanta::operator_server
