#pragma once
// Method + path dispatch. A pattern segment "*" matches any one path segment and is handed
// to the handler in order.
#include <functional>
#include <string>
#include <vector>

#include "tools/operator/http_exchange.h"

namespace korvanta::operator_server {

using PathParams = std::vector<std::string>;
using Handler = std::function<Reply(const Request&, const PathParams&)>;

class Router {
 public:
  void add(std::string method, std::string pattern, Handler handler);

  // 404 for an unknown path, 405 for a known path with another method.
  Reply dispatch(const Request& request) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
  };
  std::vector<Route> routes_;
};

std::vector<std::string> splitPath(const std::string& path);

}  // namespace korvanta::operator_server
