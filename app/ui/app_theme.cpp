/*
 * Derives a whole colour scheme from one seed: toneOf keeps or turns the seed's hue, scales its
 * saturation and sets the lightness, and schemeFromSeed gives such tones to the roles. AppTheme
 * chooses between the light and dark schemes in apply, which runs at construction and when the
 * mode changes, then signals. The font methods look for installed or bundled families and fall
 * back to another name.
 */
#include "app/ui/app_theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace korvanta::app {

// tone is the HSL lightness in percent, so 0 gives black and 100 white whatever the seed.
QColor toneOf(const QColor& seed, double saturationScale, int tone, double hueShift) {
  float h = 0, s = 0, l = 0, a = 0;
  seed.toHsl().getHslF(&h, &s, &l, &a);
  double hue = h < 0 ? 0 : h;  // achromatic seeds report -1
  // Hue is a fraction of the circle and must wrap. A hue of 0.9 turned by 60 degrees gives 0.9 +
  // 0.167 + 1 = 2.067, which wraps to 0.067. The added 1 keeps the sum from going negative for
  // shifts down to -360.
  hue = std::fmod(hue + hueShift / 360.0 + 1.0, 1.0);
  const double saturation = std::clamp(s * saturationScale, 0.0, 1.0);
  return QColor::fromHslF(static_cast<float>(hue), static_cast<float>(saturation),
                          static_cast<float>(std::clamp(tone / 100.0, 0.0, 1.0)));
}

ColorScheme schemeFromSeed(const QColor& seed, bool dark) {
  // Tones of the Material 3 scheme roles: light uses the darker tones for accents and
  // the light ones for surfaces, dark the other way round.
  auto primary = [&](int tone) { return toneOf(seed, 1.0, tone); };
  // A seed saturation of 0.8 becomes 0.28 here and 0.064 in neutral, a grey with a faint tint of
  // the seed.
  auto secondary = [&](int tone) { return toneOf(seed, 0.35, tone); };
  auto tertiary = [&](int tone) { return toneOf(seed, 0.6, tone, 60); };
  auto neutral = [&](int tone) { return toneOf(seed, 0.08, tone); };
  auto neutralVariant = [&](int tone) { return toneOf(seed, 0.16, tone); };
  // Error colours come from a fixed red, so they stay the same whatever the seed.
  const QColor errorSeed(0xFFB3261E);
  auto error = [&](int tone) { return toneOf(errorSeed, 1.0, tone); };

  ColorScheme c;
  c.dark = dark;
  // Each colour and its "on" partner lie at least 50 tones apart, such as 40 and 100 here or 30
  // and 80 in the dark branch. Keep such a gap when changing a tone, or text becomes hard to read
  // on its background.
  if (!dark) {
    c.primary = primary(40), c.onPrimary = primary(100);
    c.primaryContainer = primary(90), c.onPrimaryContainer = primary(10);
    c.secondary = secondary(40), c.onSecondary = secondary(100);
    c.secondaryContainer = secondary(90), c.onSecondaryContainer = secondary(10);
    c.tertiary = tertiary(40), c.onTertiary = tertiary(100);
    c.tertiaryContainer = tertiary(90), c.onTertiaryContainer = tertiary(10);
    c.error = error(40), c.onError = error(100);
    c.errorContainer = error(90), c.onErrorContainer = error(10);
    c.background = neutral(98), c.surface = neutral(98), c.onSurface = neutral(10);
    c.surfaceVariant = neutralVariant(90), c.onSurfaceVariant = neutralVariant(30);
    c.surfaceContainer = neutral(94), c.surfaceContainerHigh = neutral(92);
    c.outline = neutralVariant(50), c.outlineVariant = neutralVariant(80);
  } else {
    c.primary = primary(80), c.onPrimary = primary(20);
    c.primaryContainer = primary(30), c.onPrimaryContainer = primary(90);
    c.secondary = secondary(80), c.onSecondary = secondary(20);
    c.secondaryContainer = secondary(30), c.onSecondaryContainer = secondary(90);
    c.tertiary = tertiary(80), c.onTertiary = tertiary(20);
    c.tertiaryContainer = tertiary(30), c.onTertiaryContainer = tertiary(90);
    c.error = error(80), c.onError = error(20);
    c.errorContainer = error(30), c.onErrorContainer = error(90);
    c.background = neutral(6), c.surface = neutral(6), c.onSurface = neutral(90);
    c.surfaceVariant = neutralVariant(30), c.onSurfaceVariant = neutralVariant(80);
    // Raised surfaces get lighter in dark mode, 6 to 12 to 17, and darker in light mode, 98 to 94
    // to 92.
    c.surfaceContainer = neutral(12), c.surfaceContainerHigh = neutral(17);
    c.outline = neutralVariant(60), c.outlineVariant = neutralVariant(30);
  }
  return c;
}

AppTheme::AppTheme(QObject* parent) : QObject(parent) { apply(); }

ColorScheme AppTheme::light() { return schemeFromSeed(QColor::fromRgba(kLightSeed), false); }
ColorScheme AppTheme::dark() { return schemeFromSeed(QColor::fromRgba(kDarkSeed), true); }

void AppTheme::setMode(const QString& mode) {
  // Setting the mode already in force neither recomputes the scheme nor signals.
  if (mode == mode_) return;
  mode_ = mode;
  apply();
}

bool AppTheme::systemPrefersDark() {
  // Without a GUI application (command-line tools) there is no desktop palette.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  // The desktop counts as dark when its window colour is in the darker half: #202020 has lightness
  // 0.125 and gives true.
  return window.lightnessF() < 0.5;
}

void AppTheme::apply() {
  // "dark" and "light" decide by themselves; other values follow the desktop.
  const bool dark = mode_ == "dark" || (mode_ != "light" && systemPrefersDark());
  // The qualified name is needed because the local variable dark hides the method.
  scheme_ = dark ? AppTheme::dark() : light();
  emit changed();
}

QStringList AppTheme::fontFamilies() {
  QStringList families;
  const QStringList installed = QFontDatabase::families();
  // The order is the priority, since fontFamily takes the first family found.
  for (const char* family : {"Inter", "Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei"}) {
    if (installed.contains(family)) families << family;
  }
  // Keeps the list from being empty, which first() in fontFamily relies on.
  if (families.isEmpty()) families << QGuiApplication::font().family();
  return families;
}

QString AppTheme::fontFamily() const { return fontFamilies().first(); }

QString AppTheme::outlinedIconFont() const {
  // The static initialiser runs once, so the font is registered a single time however often this
  // is called. If loading fails, the id is -1, no families come back and the fixed name is used.
  static const QString family = [] {
    const int id =
        QFontDatabase::addApplicationFont(":/Korvanta/assets/fonts/material-icons-outlined-nav.otf");
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QStringLiteral("Material Icons") : families.front();
  }();
  return family;
}

QString AppTheme::monoFamily() const {
  return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

}  // namespace korvanta::app
