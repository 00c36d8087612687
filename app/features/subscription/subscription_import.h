#pragma once
// Importing subscriptions from what the user has at hand: text on the clipboard, or QR
// codes in a picture (on the clipboard or in a file). Each source gives texts, or says
// why it has none; the texts become subscription records.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

#include "app/base/models/pasted_sources.h"
#include "app/base/models/subscription.h"

class QClipboard;
class QImage;

namespace korvanta::app::subscription {

struct FoundTexts {
  QStringList texts;
  QString problem;  // set when nothing was found, saying why
};

FoundTexts clipboardText(const QClipboard* clipboard);
FoundTexts clipboardImageCodes(const QClipboard* clipboard);
FoundTexts imageFileCodes(const QString& path);
FoundTexts imageCodes(const QImage& image);

// The records `sources` adds: one per address, then one holding every share link inline.
// Ids and default names come from `now`, one millisecond apart so that the ids differ.
std::vector<Subscription> importedRecords(const PastedSources& sources, const QDateTime& now);

struct ImportOutcome {
  int added = 0;
  int nodes = 0;
  int failed = 0;
  QString firstFailure;  // the first failure's text
  int ignoredLines = 0;
};
// The snack bar's text once an import has ended.
QString importSummary(const ImportOutcome& outcome);

}  // namespace korvanta::app::subscription
