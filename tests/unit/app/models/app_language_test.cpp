#include "app/base/models/app_language.h"

#include <gtest/gtest.h>

namespace korvanta::app {
namespace {

TEST(AppLanguage, TheChoiceAndTheSystemDecideTheLanguageShown) {
  const struct {
    const char* stored;
    const char* system;
    AppLanguage shown;
  } cases[] = {
      {"zh", "en", AppLanguage::zh},     {"en", "zh", AppLanguage::en},
      {"system", "zh", AppLanguage::zh}, {"system", "en", AppLanguage::en},
      {"system", "de", AppLanguage::en}, {"system", "C", AppLanguage::zh},
      {"system", "", AppLanguage::zh},   {"ZH", "en", AppLanguage::en},
      {"", "ja", AppLanguage::en},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " on " + c.system);
    EXPECT_EQ(effectiveLanguage(appLanguageFromId(c.stored), c.system), c.shown);
  }
  for (AppLanguage language : {AppLanguage::system, AppLanguage::zh, AppLanguage::en})
    EXPECT_EQ(appLanguageFromId(id(language)), language);
}

}  // namespace
}  // namespace korvanta::app
