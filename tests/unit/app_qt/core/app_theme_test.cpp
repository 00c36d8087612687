// The two colour schemes from their seeds, and the theme mode switch.
#include "app/ui/app_theme.h"

#include <gtest/gtest.h>

#include "tests/unit/app_qt/api/core_application.h"

namespace korvanta::app {
namespace {

// Hue as a fraction of the colour circle, so the tolerance of 0.01 used below is 3.6 degrees.
double hueOf(const QColor& c) { return c.toHsl().hslHueF(); }

TEST(AppThemeSchemes, AccentsKeepTheSeedHueAndContrastWithTheirSurfaces) {
  const ColorScheme light = AppTheme::light();
  const ColorScheme dark = AppTheme::dark();
  EXPECT_FALSE(light.dark);
  EXPECT_TRUE(dark.dark);
  EXPECT_NEAR(hueOf(light.primary), hueOf(QColor::fromRgba(AppTheme::kLightSeed)), 0.01);
  EXPECT_NEAR(hueOf(dark.primary), hueOf(QColor::fromRgba(AppTheme::kDarkSeed)), 0.01);
  for (const ColorScheme* scheme : {&light, &dark}) {
    SCOPED_TRACE(scheme->dark ? "dark" : "light");
    // Text on surfaces and on the primary colour must be readable.
    EXPECT_GT(std::abs(scheme->onSurface.lightnessF() - scheme->surface.lightnessF()), 0.6);
    EXPECT_GT(std::abs(scheme->onPrimary.lightnessF() - scheme->primary.lightnessF()), 0.35);
    EXPECT_NE(scheme->tertiary, scheme->primary);
  }
  // Near white but not pure white. With the gap of 0.6 above, a surface of 0.95 needs text darker
  // than 0.35, and a dark surface of 0.1 needs text lighter than 0.7.
  EXPECT_LT(light.surface.lightnessF(), 1.0);
  EXPECT_GT(light.surface.lightnessF(), 0.9);
  EXPECT_LT(dark.surface.lightnessF(), 0.15);
}

TEST(AppThemeMode, LightAndDarkAreFixedAndChangesAreAnnounced) {
  test_support::ensureCoreApplication();
  AppTheme theme;
  int changes = 0;
  QObject::connect(&theme, &AppTheme::changed, [&changes] { ++changes; });
  theme.setMode("dark");
  EXPECT_TRUE(theme.isDark());
  EXPECT_EQ(theme.primary(), AppTheme::dark().primary);
  theme.setMode("light");
  EXPECT_FALSE(theme.isDark());
  theme.setMode("light");
  // Dark and the first light count once each; repeating light adds nothing. The count is read
  // before the switch to "system", so whether that step signals is left open.
  EXPECT_EQ(changes, 2);
  theme.setMode("system");
  // Compared with the live preference, since the result depends on the machine running the test.
  EXPECT_EQ(theme.isDark(), AppTheme::systemPrefersDark());
}

}  // namespace
}  // namespace korvanta::app
