// Feeds arbitrary bytes as an operator API answer body to every reader the client runs on
// one, and to the failure texts built from an error answer. A reader returns a record or
// throws what screens expect (AppException, std::invalid_argument, std::out_of_range);
// anything else escapes and counts as a crash. A profile or session read from an answer
// is stored and read back unchanged, through the same JSON text the store writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/base/api/api_answers.h"
#include "app/base/api/api_http_error.h"
#include "app/base/core/app_exception.h"
#include "app/base/models/auth_session.h"
#include "app/base/models/daily_prize.h"
#include "app/base/models/inbox_message.h"
#include "app/base/models/referral.h"
#include "app/base/models/user_profile.h"

namespace {

using korvanta::app::Json;

void require(bool condition) {
  if (!condition) std::abort();
}

template <typename Read>
void readExpectingOnlyScreenErrors(Read read) {
  try {
    read();
  } catch (const korvanta::app::AppException&) {
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
}

// What the store writes and reads back.
Json throughStoredText(const Json& map) {
  return Json::parse(map.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace api = korvanta::app::api;
  using namespace korvanta::app;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Json body = decodeResponseBody(bytes);

  readExpectingOnlyScreenErrors([&] {
    const AuthSession session = api::sessionFromAnswer(body);
    require(!session.token.empty());
    require(AuthSession::fromMap(throughStoredText(session.toMap())).toMap() == session.toMap());
  });
  readExpectingOnlyScreenErrors([&] {
    const UserProfile profile = UserProfile::fromApi(api::objectOrEmpty(body), "token");
    require(UserProfile::fromMap(throughStoredText(profile.toMap())).toMap() == profile.toMap());
  });
  readExpectingOnlyScreenErrors([&] { (void)api::membershipFromAnswer(body, "token"); });
  readExpectingOnlyScreenErrors([&] { (void)api::itemsOf<InboxMessage>(body, "InboxMessages"); });
  readExpectingOnlyScreenErrors([&] { (void)UnreadCount::fromJson(api::objectOrEmpty(body)); });
  readExpectingOnlyScreenErrors([&] { (void)api::changedCountFromAnswer(body); });
  readExpectingOnlyScreenErrors([&] { (void)DailyPrizeState::fromJson(api::objectOrEmpty(body)); });
  readExpectingOnlyScreenErrors(
      [&] { (void)DailyPrizeClaimResult::fromJson(api::objectOrEmpty(body)); });
  readExpectingOnlyScreenErrors([&] { (void)ReferralSummary::fromJson(api::objectOrEmpty(body)); });
  readExpectingOnlyScreenErrors(
      [&] { (void)api::itemsOf<ReferralReward>(body, "ReferralRewards"); });

  // A failed exchange: the texts shown never fail themselves, and sign-in always raises
  // one of the app's own failures.
  for (const int status : {400, 401, 403, 409, 429, 500}) {
    const ApiHttpError error(status, body, "Error transferring - server replied");
    (void)serverMessage(error);
    try {
      throwSignInFailure(error);
    } catch (const AppException&) {
    }
  }
  return 0;
}
