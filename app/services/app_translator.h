#pragma once
// The program's language: Qt's translator for the language the settings choose, installed
// for the whole process (the window's screens, the CLI and the plain C++ layer's texts all
// read it) and switched as soon as the setting changes.
#include <QObject>
#include <QString>
#include <QTranslator>

#include "app/base/core/user_text.h"
#include "app/base/models/app_language.h"

namespace korvanta::app {

class SettingsNotifier;

// The language shown for `chosen` on this system (its locale's language decides "system").
AppLanguage shownLanguage(AppLanguage chosen);
// Loads the English texts (built into the app's resources) into `translator`.
bool loadEnglishTexts(QTranslator& translator);

class AppTranslator : public QObject {
  Q_OBJECT

 public:
  // Where the English texts are: the .qm built from the repository's .ts, in resources.
  static constexpr const char* kEnglishFile = ":/i18n/korvanta_en.qm";

  // Applies the stored choice at once, follows `settings` (which must outlive this), and
  // points the plain layer's texts at Qt's translators.
  explicit AppTranslator(SettingsNotifier& settings, QObject* parent = nullptr);
  // Takes its translator out and puts back the plain layer's lookup it found.
  ~AppTranslator() override;

  AppLanguage language() const { return shown_; }

 signals:
  // After the texts switched language: what shows them reads them again.
  void languageChanged();

 private:
  void apply(AppLanguage chosen);

  SettingsNotifier& settings_;
  TranslationLookup previousLookup_;
  QTranslator english_;
  bool installed_ = false;
  AppLanguage shown_ = AppLanguage::zh;
};

}  // namespace korvanta::app
