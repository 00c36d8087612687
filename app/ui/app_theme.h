#pragma once
// The window's two colour schemes, each generated from one seed colour (0xFF1976D2 for
// light, 0xFF4FC3F7 for dark) as tonal palettes in the manner of Material 3: the seed's
// hue gives primary, a muted copy secondary, a hue turned by 60° tertiary, and a nearly
// grey copy the surfaces. The theme object follows the settings' theme mode.
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

namespace korvanta::app {

struct ColorScheme {
  bool dark = false;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor background, surface, onSurface, surfaceVariant, onSurfaceVariant;
  QColor surfaceContainer, surfaceContainerHigh, outline, outlineVariant;
};

// One colour of a tonal palette: the seed's hue, `saturation` (0..1) and a tone from 0
// (black) to 100 (white).
QColor toneOf(const QColor& seed, double saturationScale, int tone, double hueShift = 0);
ColorScheme schemeFromSeed(const QColor& seed, bool dark);

class AppTheme : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
  Q_PROPERTY(bool dark READ isDark NOTIFY changed)
  Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
  Q_PROPERTY(QString iconFont READ iconFont CONSTANT)
  Q_PROPERTY(QString outlinedIconFont READ outlinedIconFont CONSTANT)
  Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
#define KORVANTA_THEME_COLOR(name) \
  Q_PROPERTY(QColor name READ name NOTIFY changed) \
  QColor name() const { return scheme_.name; }
 public:
  KORVANTA_THEME_COLOR(primary)
  KORVANTA_THEME_COLOR(onPrimary)
  KORVANTA_THEME_COLOR(primaryContainer)
  KORVANTA_THEME_COLOR(onPrimaryContainer)
  KORVANTA_THEME_COLOR(secondary)
  KORVANTA_THEME_COLOR(secondaryContainer)
  KORVANTA_THEME_COLOR(onSecondaryContainer)
  KORVANTA_THEME_COLOR(tertiary)
  KORVANTA_THEME_COLOR(tertiaryContainer)
  KORVANTA_THEME_COLOR(onTertiaryContainer)
  KORVANTA_THEME_COLOR(error)
  KORVANTA_THEME_COLOR(onError)
  KORVANTA_THEME_COLOR(errorContainer)
  KORVANTA_THEME_COLOR(background)
  KORVANTA_THEME_COLOR(surface)
  KORVANTA_THEME_COLOR(onSurface)
  KORVANTA_THEME_COLOR(surfaceVariant)
  KORVANTA_THEME_COLOR(onSurfaceVariant)
  KORVANTA_THEME_COLOR(surfaceContainer)
  KORVANTA_THEME_COLOR(surfaceContainerHigh)
  KORVANTA_THEME_COLOR(outline)
  KORVANTA_THEME_COLOR(outlineVariant)
#undef KORVANTA_THEME_COLOR

  static constexpr QRgb kLightSeed = 0xFF1976D2;
  static constexpr QRgb kDarkSeed = 0xFF4FC3F7;

  explicit AppTheme(QObject* parent = nullptr);

  static ColorScheme light();
  static ColorScheme dark();

  // "light", "dark", anything else follows the system.
  QString mode() const { return mode_; }
  void setMode(const QString& mode);
  bool isDark() const { return scheme_.dark; }
  const ColorScheme& scheme() const { return scheme_; }

  // "Inter" where installed, then a CJK family for the Chinese texts.
  QString fontFamily() const;
  static QStringList fontFamilies();
  QString iconFont() const { return "Material Icons"; }
  // The outlined icons, loaded from the window's resources on first use; the filled
  // family where they are missing.
  QString outlinedIconFont() const;
  QString monoFamily() const;

  // Whether the desktop's palette is dark (the "system" mode).
  static bool systemPrefersDark();

 signals:
  void changed();

 private:
  void apply();

  QString mode_ = "system";
  ColorScheme scheme_;
};

}  // namespace korvanta::app
