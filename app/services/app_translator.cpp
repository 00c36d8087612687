/*
 * Installs the English translator while English is the shown language and removes it otherwise, so
 * that lookups fall back to the source texts. The constructor routes the plain layer's lookup
 * through QCoreApplication, then applies the stored choice; the destructor undoes both in reverse
 * order.
 */
#include "app/services/app_translator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>

#include "app/base/core/user_text.h"
#include "app/state/settings_notifier.h"

// The .qm lives in a static library's resources; naming them keeps them linked in. Outside
// any namespace: the macro declares the resource's function where it is used.
static void initTranslationResources() { Q_INIT_RESOURCE(korvanta_translations); }

namespace korvanta::app {

AppLanguage shownLanguage(AppLanguage chosen) {
  const QLocale system = QLocale::system();
  // A system set to German passes "de"; the C locale passes the literal "C".
  const std::string code =
      system.language() == QLocale::C ? std::string("C")
                                      : QLocale::languageToCode(system.language()).toStdString();
  return effectiveLanguage(chosen, code);
}

bool loadEnglishTexts(QTranslator& translator) {
  initTranslationResources();
  return translator.load(QString::fromUtf8(AppTranslator::kEnglishFile));
}

AppTranslator::AppTranslator(SettingsNotifier& settings, QObject* parent)
    : QObject(parent), settings_(settings) {
  previousLookup_ = setTranslationLookup([](const char* context, const char* text) {
    return QCoreApplication::translate(context, text).toStdString();
  });
  apply(appLanguageFromId(settings_.state().language));
  connect(&settings_, &SettingsNotifier::stateChanged, this,
          [this] { apply(appLanguageFromId(settings_.state().language)); });
}

AppTranslator::~AppTranslator() {
  if (installed_) QCoreApplication::removeTranslator(&english_);
  setTranslationLookup(std::move(previousLookup_));
}

void AppTranslator::apply(AppLanguage chosen) {
  const AppLanguage shown = shownLanguage(chosen);
  // shown_ starts as zh, so a first choice that resolves to Chinese returns here without a signal.
  if (shown == shown_) return;
  if (installed_) {
    QCoreApplication::removeTranslator(&english_);
    installed_ = false;
  }
  if (shown == AppLanguage::en) {
    // english_ keeps its texts after removal, so a later switch loads nothing; after a failed load
    // it is still empty and the next switch tries again.
    if (english_.isEmpty() && !loadEnglishTexts(english_))
      qWarning() << "the English texts are missing:" << kEnglishFile;
    installed_ = QCoreApplication::installTranslator(&english_);
  }
  // Set before the signal, so a slot that calls language() gets the new value.
  shown_ = shown;
  emit languageChanged();
}

}  // namespace korvanta::app
