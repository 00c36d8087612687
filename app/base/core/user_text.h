#pragma once
// User texts in the language the user chose. Texts are written in Chinese where they are
// used; the translation tools collect them from `translate(context, text)` calls and, in
// tables, from QT_TRANSLATE_NOOP(context, text) marks (looked up with translate(context,
// row.text) where the row is used). This layer has no Qt: the program installs the lookup
// (Qt's translators) at start; without one, as in this layer's own tests and tools, every
// text stays as written.
#include <functional>
#include <string>

// Spelled exactly as Qt's own definition, so a file that includes Qt after this header
// sees the same macro again rather than a conflicting one.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace korvanta::app {

using TranslationLookup = std::function<std::string(const char* context, const char* text)>;

// One lookup for the whole process, as Qt's installed translators are. Set it before
// other threads read texts; an empty lookup leaves texts as written. Returns the lookup it
// replaces, for whoever installs one for a while to put back.
TranslationLookup setTranslationLookup(TranslationLookup lookup);

// `text` in the chosen language; `text` itself when it has no translation.
std::string translate(const char* context, const char* text);

}  // namespace korvanta::app
