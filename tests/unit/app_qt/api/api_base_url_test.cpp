/*
 * Checks how the API base URL is chosen: a non-empty environment variable wins, an empty one falls
 * back, and the client drops a trailing slash.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/base/core/app_constants.h"
#include "app/sources/auth_api.h"
#include "tests/unit/app_qt/api/scripted_operator.h"

namespace korvanta::app {
namespace {

// Sets KORVANTA_API_BASE_URL for one scope and restores what was there.
class BaseUrlVariable {
 public:
  // The old value is copied before setenv, which may invalidate the pointer from getenv.
  explicit BaseUrlVariable(const char* value) {
    if (const char* old = std::getenv(kName)) previous_ = old;
    setenv(kName, value, 1);
  }
  ~BaseUrlVariable() {
    // A variable that was unset is removed again, not left empty.
    if (previous_) setenv(kName, previous_->c_str(), 1);
    else unsetenv(kName);
  }

 private:
  static constexpr const char* kName = "KORVANTA_API_BASE_URL";
  std::optional<std::string> previous_;
};

TEST(ApiBaseUrlTest, EnvironmentWinsWhenNotEmpty) {
  {
    BaseUrlVariable variable("https://api.example.net:8443");
    EXPECT_EQ(AppConstants::effectiveApiBaseUrl(), "https://api.example.net:8443");
  }
  {
    // An empty variable counts as unset: the build's URL, or the dev server.
    BaseUrlVariable variable("");
    // The fallback depends on the build, so the test excludes just an empty result and the earlier
    // value.
    const std::string fallback = AppConstants::effectiveApiBaseUrl();
    EXPECT_FALSE(fallback.empty());
    EXPECT_NE(fallback, "https://api.example.net:8443");
  }
}

TEST(ApiBaseUrlTest, ClientUsesTheEffectiveUrlWithoutTrailingSlash) {
  test_support::ensureCoreApplication();
  BaseUrlVariable variable("http://127.0.0.1:9/");
  EXPECT_EQ(AuthApi().baseUrl(), "http://127.0.0.1:9");
}

}  // namespace
}  // namespace korvanta::app
