/*
 * Keeps one process-wide lookup in a function-local static, which is built on first use, so it
 * does not depend on initialisation order between source files.
 */
#include "app/base/core/user_text.h"

#include <utility>

namespace korvanta::app {
namespace {

TranslationLookup& lookup() {
  static TranslationLookup installed;
  return installed;
}

}  // namespace

TranslationLookup setTranslationLookup(TranslationLookup installed) {
  return std::exchange(lookup(), std::move(installed));
}

std::string translate(const char* context, const char* text) {
  const TranslationLookup& find = lookup();
  return find ? find(context, text) : std::string(text);
}

}  // namespace korvanta::app
