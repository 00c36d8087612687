#pragma once
// korvanta-cli's texts in the stored language from its first line on, also in the commands
// that never start the app (settings, parse, …). The choice is read straight from the
// preferences file, which is neither created nor repaired here: the commands that use the
// store do that.
#include <QTranslator>

#include "app/base/core/user_text.h"

namespace korvanta::cli {

class CliLanguage {
 public:
  CliLanguage();
  ~CliLanguage();
  CliLanguage(const CliLanguage&) = delete;
  CliLanguage& operator=(const CliLanguage&) = delete;

 private:
  QTranslator english_;
  bool active_ = false;
  app::TranslationLookup previous_;
};

// The stored language choice ("system", "zh", "en") in the preferences file; "system" when
// the file is missing or unreadable.
std::string storedLanguage();

}  // namespace korvanta::cli
