/*
 * Decodes response bytes into JSON and finds the text that explains a failed exchange. errorText
 * and parseJson report failure as an empty optional, so signInMessage and serverMessage can fall
 * from one source to the next. throwSignInFailure then picks the exception class by HTTP status.
 */
#include "app/base/api/api_http_error.h"

#include "app/base/core/app_exception.h"
#include "app/base/core/text_args.h"
#include "app/base/core/user_text.h"

namespace korvanta::app {
namespace {

std::optional<std::string> errorText(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find("error");
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<Json> parseJson(const std::string& text) {
  // With exceptions off, the parser marks bad input as discarded instead of throwing.
  Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// The body as sign-in reports it: its "error" text, the raw text of a body that is not
// JSON, and "request failed" for anything else.
std::string signInMessage(const Json& body) {
  if (auto text = errorText(body)) return *text;
  if (body.is_string() && !body.get_ref<const std::string&>().empty()) {
    const std::string& raw = body.get_ref<const std::string&>();
    const std::optional<Json> parsed = parseJson(raw);
    // A string body may itself hold JSON: {"error":"busy"} gives busy, plain Bad gateway is
    // returned as it is, and [1] gives "request failed".
    if (!parsed) return raw;
    return errorText(*parsed).value_or("request failed");
  }
  return "request failed";
}

}  // namespace

Json decodeResponseBody(const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  // The text null decodes to the same null value as an empty body.
  return parseJson(bytes).value_or(Json(bytes));
}

std::string serverMessage(const ApiHttpError& error) {
  const Json& body = error.body();
  if (auto text = errorText(body)) return *text;
  if (body.is_string() && !body.get_ref<const std::string&>().empty()) {
    // Unlike signInMessage, text that is not JSON is passed over here in favour of the client's
    // description.
    if (const std::optional<Json> parsed = parseJson(body.get<std::string>()))
      if (auto text = errorText(*parsed)) return *text;
  }
  return error.description().empty() ? translate("api", "未知错误") : error.description();
}

void throwSignInFailure(const ApiHttpError& error) {
  // Without a response the status becomes 0, which matches no branch and ends as NetworkException.
  const int status = error.status().value_or(0);
  if (status == 400) throw GenericAppException(signInMessage(error.body()));
  if (status == 401 || status == 403 || status == 409)
    throw AuthException(signInMessage(error.body()), status);
  if (status == 429)
    throw GenericAppException(
        fillArgs(translate("api", "请求过于频繁，请稍后再试 (%1)"), {signInMessage(error.body())}));
  throw NetworkException("request failed: " + error.description());
}

}  // namespace korvanta::app
