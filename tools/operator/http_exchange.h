#pragma once
// One request and its answer as the route handlers see them, free of the HTTP library.
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace korvanta::operator_server {

using Json = nlohmann::ordered_json;

struct Request {
  std::string method;  // upper case
  std::string path;    // without the query
  std::map<std::string, std::string> query;
  std::string authorization;  // the "Authorization" header, empty when absent
  std::string body;
};

struct Reply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
};

inline Reply jsonReply(const Json& value, int status = 200) {
  return Reply{status, "application/json", value.dump()};
}

inline Reply errorReply(int status, const std::string& message) {
  return jsonReply(Json{{"error", message}}, status);
}

inline Reply textReply(std::string text, int status = 200) {
  return Reply{status, "text/plain; charset=utf-8", std::move(text)};
}

}  // namespace korvanta::operator_server
