// Navigation: the sign-in redirect, the navigation index of a location, go/push/pop and
// query parameters.
#include "app/ui/app_router.h"

#include <gtest/gtest.h>

#include "tests/unit/app_qt/api/core_application.h"

namespace korvanta::app {
namespace {

// An empty target means the location may stay as it is. The same path can give either result:
// "/login" stays when signed out and leads to "/" when signed in.
TEST(AppRouterRedirect, KeepsSignedOutUsersOnTheAuthScreensAndSignedInUsersAway) {
  struct Case {
    const char* path;
    bool signedIn;
    const char* target;
  } cases[] = {
      {"/", false, "/login"},          {"/membership", false, "/login"},
      {"/login", false, ""},           {"/register", false, ""},
      {"/login", true, "/"},           {"/register", true, "/"},
      {"/servers", true, ""},          {"/membership", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.signedIn ? " signed in" : " signed out"));
    EXPECT_EQ(AppRouter::redirect(c.path, c.signedIn), c.target);
  }
}

// Every path starts with "/", so matching home by prefix would claim them all. Index 0 is also the
// fallback, which is why "/logs" and "/unknown" share it with home.
TEST(AppRouterIndex, HomeMatchesOnlyItselfOtherItemsByPrefix) {
  struct Case {
    const char* path;
    int index;
  } cases[] = {
      {"/", 0},         {"/subscriptions", 0}, {"/statistics", 0}, {"/logs", 0},
      {"/servers", 1},  {"/messages", 2},      {"/referral", 3},   {"/dailyprize", 4},
      {"/settings", 5}, {"/unknown", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(AppRouter::indexOf(c.path), c.index);
  }
}

class AppRouterTest : public ::testing::Test {
 protected:
  AppRouterTest() { test_support::ensureCoreApplication(); }
  // The router asks through the callback, so a test changes this flag and then calls refresh(). It
  // is declared before the router so that it has its value before the router can ask.
  bool signedIn = true;
  AppRouter router{[this] { return signedIn; }};
};

TEST_F(AppRouterTest, PushStacksGoReplacesAndPopReturns) {
  EXPECT_EQ(router.location(), "/");
  router.go("/servers");
  router.push("/membership?renew=bronze");
  // Two, not three: go() put "/servers" in place of the initial "/", and only push() added an
  // entry.
  EXPECT_EQ(router.depth(), 2);
  EXPECT_EQ(router.path(), "/membership");
  EXPECT_EQ(router.queryParameter("renew"), "bronze");
  EXPECT_FALSE(router.insideShell());
  router.pop();
  EXPECT_EQ(router.location(), "/servers");
  EXPECT_TRUE(router.insideShell());
  router.pop();
  EXPECT_EQ(router.location(), "/servers") << "the bottom of the stack stays";
  router.go("/nowhere");
  EXPECT_EQ(router.location(), "/") << "unknown locations lead home";
}

TEST_F(AppRouterTest, RefreshAfterSignOutLeadsToLoginAndBackHomeAfterSignIn) {
  router.go("/settings");
  router.push("/membership");
  int changes = 0;
  // Connected after the first two navigations, so they are not counted.
  QObject::connect(&router, &AppRouter::locationChanged, [&changes] { ++changes; });
  signedIn = false;
  router.refresh();
  EXPECT_EQ(router.location(), "/login");
  // The redirect replaces the whole stack of "/settings" and "/membership", leaving no signed-in
  // page to pop back to.
  EXPECT_EQ(router.depth(), 1);
  router.push("/register");
  EXPECT_EQ(router.location(), "/register");
  signedIn = true;
  router.refresh();
  EXPECT_EQ(router.location(), "/");
  // One each for the redirect to "/login", the push of "/register" and the return to "/".
  EXPECT_EQ(changes, 3);
  router.refresh();
  EXPECT_EQ(changes, 3) << "a refresh that stays emits nothing";
}

TEST_F(AppRouterTest, QueryParametersAreDecodedAndAbsentOnesEmpty) {
  router.push("/membership?renew=platinum%20x&other=1");
  EXPECT_EQ(router.queryParameter("renew"), "platinum x");
  EXPECT_EQ(router.queryParameter("missing"), "");
  // The same path without a query: parameters belong to the current location and must not linger
  // from the previous one.
  router.go("/membership");
  EXPECT_EQ(router.queryParameter("renew"), "");
}

}  // namespace
}  // namespace korvanta::app
