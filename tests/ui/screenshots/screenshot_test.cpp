// Renders every screen and sheet at 1024 × 675 and 700 × 675, light and dark, on the Xvfb
// display with Mesa, and saves each as screenshots/<screen>-<width>-<light|dark>.png in
// the build folder, for people to look at; sheets and dialogs likewise, over their screen. Each picture must show a drawn window: not
// blank, and in the theme's background colour.
#include "tests/ui/screenshots/screen_tour.h"

#include <QColor>
#include <functional>
#include <set>


namespace korvanta::ui_test {
namespace {

// How many distinct colours a picture has, counting a sample of its pixels.
int distinctColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7) colours.insert(image.pixel(x, y));
  return static_cast<int>(colours.size());
}

class Screenshots : public ::testing::TestWithParam<std::tuple<int, const char*>> {};

TEST_P(Screenshots, EveryScreenIsDrawnInTheTheme) {
  const auto [width, theme] = GetParam();
  const std::filesystem::path folder = std::filesystem::path(KORVANTA_BINARY_DIR) / "screenshots";
  for (bool signedIn : {false, true}) {
    UiHarness ui({.width = width, .theme = theme, .signedIn = signedIn});
    for (const Screen& screen : screens()) {
      if (screen.signedIn != signedIn) continue;
      SCOPED_TRACE(screen.name);
      showScreen(ui, screen);
      const std::string file = std::string(screen.name) + "-" + std::to_string(width) + "-" +
                               theme + ".png";
      const QImage image = ui.grab(folder / file);
      ASSERT_FALSE(image.isNull());
      EXPECT_EQ(image.width(), width * ui.window()->devicePixelRatio());
      EXPECT_GT(distinctColours(image), 8) << file << " looks blank";
      // A sheet or dialog dims the screen behind it, so only screens are checked for
      // their theme's background.
      if (!screen.open) {
        const QColor corner = image.pixelColor(image.width() - 2, image.height() / 2);
        const bool darkPixel = corner.lightnessF() < 0.5;
        EXPECT_EQ(darkPixel, std::string(theme) == "dark") << file << " is not in its theme";
      }
      ui.app().snackBar()->dismiss();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, Screenshots,
                         ::testing::Combine(::testing::Values(1024, 700),
                                            ::testing::Values("light", "dark")),
                         [](const auto& info) {
                           return std::to_string(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param);
                         });

}  // namespace
}  // namespace korvanta::ui_test
