/*
 * Keeps routes in the order they were added and finds the handler for a request. Patterns and
 * request paths are split by the same function, so matching is a comparison segment by segment.
 */
#include "tools/operator/router.h"

namespace korvanta::operator_server {

// Empty segments are dropped, so "/sub//x/" and "/sub/x" both give "sub", "x", and "/" gives none.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> segments;
  size_t pos = 0;
  while (pos <= path.size()) {
    const size_t slash = path.find('/', pos);
    const size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > pos) segments.push_back(path.substr(pos, end - pos));
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  return segments;
}

void Router::add(std::string method, std::string pattern, Handler handler) {
  routes_.push_back(Route{std::move(method), splitPath(pattern), std::move(handler)});
}

Reply Router::dispatch(const Request& request) const {
  const auto segments = splitPath(request.path);
  bool pathKnown = false;
  // Literal routes win over wildcard ones ("read-all" before "*/read"-style patterns).
  for (int pass = 0; pass < 2; ++pass) {
    for (const Route& route : routes_) {
      if (route.segments.size() != segments.size()) continue;
      PathParams params;
      bool matches = true;
      bool wildcard = false;
      for (size_t i = 0; i < segments.size() && matches; ++i) {
        if (route.segments[i] == "*") {
          wildcard = true;
          params.push_back(segments[i]);
        } else {
          matches = route.segments[i] == segments[i];
        }
      }
      // Pass 0 accepts only routes without a wildcard, pass 1 only those with one.
      if (!matches || wildcard != (pass == 1)) continue;
      pathKnown = true;
      if (route.method == request.method) return route.handler(request, params);
    }
    // Checked after each pass, so a literal path with another method gets 405 even if a wildcard
    // route would accept the method.
    if (pathKnown) return errorReply(405, "method not allowed");
  }
  return errorReply(404, "not found");
}

}  // namespace korvanta::operator_server
