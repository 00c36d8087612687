/*
 * Collects texts from the clipboard or from QR codes, turns sorted sources into subscription
 * records and words the result of an import. The three picture and code functions meet in
 * imageCodes(), so a picture without codes gives the same message wherever it came from.
 */
#include "subscription_import.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

#include "app/ui/qr_code.h"
#include "subscription_texts.h"

namespace korvanta::app::subscription {

FoundTexts clipboardText(const QClipboard* clipboard) {
  const QString text = clipboard ? clipboard->text() : QString();
  // Trimming only decides whether there is any text; the text is returned with its whitespace
  // intact.
  if (text.trimmed().isEmpty())
    return {{}, QCoreApplication::translate("subscription", "剪贴板中没有文字")};
  return {{text}, {}};
}

FoundTexts imageCodes(const QImage& image) {
  const QStringList codes = qr::decode(image);
  if (codes.isEmpty())
    return {{}, QCoreApplication::translate("subscription", "图片中没有找到二维码")};
  return {codes, {}};
}

FoundTexts clipboardImageCodes(const QClipboard* clipboard) {
  const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
  if (!data || !data->hasImage())
    return {{}, QCoreApplication::translate("subscription", "剪贴板中没有图片")};
  return imageCodes(clipboard->image());
}

FoundTexts imageFileCodes(const QString& path) {
  QImageReader reader(path);
  // Applies the orientation stored in the picture's metadata before the codes are searched for.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull())
    return {{},
            QCoreApplication::translate("subscription", "无法读取图片 %1: %2")
                .arg(QFileInfo(path).fileName(), reader.errorString())};
  return imageCodes(image);
}

std::vector<Subscription> importedRecords(const PastedSources& sources, const QDateTime& now) {
  std::vector<QString> urls;
  for (const std::string& address : sources.addresses) urls.push_back(QString::fromStdString(address));
  // All inline links travel as the URL of a single record, placed after the addresses.
  if (!sources.inlineLinks.empty()) urls.push_back(QString::fromStdString(sources.inlineLinks));
  std::vector<Subscription> records;
  for (const QString& url : urls) {
    // The offset counts accepted records, not URLs. With `now` at 1000 ms and the addresses A,
    // blank and B, the blank one yields no record and the ids are 1000 and 1001.
    const QDateTime at = now.addMSecs(static_cast<qint64>(records.size()));
    if (auto record = newSubscription(QString(), url, QString(), at)) records.push_back(std::move(*record));
  }
  return records;
}

QString importSummary(const ImportOutcome& outcome) {
  QString text;
  if (outcome.added == 1 && outcome.failed == 0) {
    text = QCoreApplication::translate("subscription", "添加成功，解析到 %1 个节点")
               .arg(outcome.nodes);
  } else if (outcome.added == 0 && outcome.failed == 1) {
    text = outcome.firstFailure;
  } else {
    // Handles mixed and multiple results as well as zero of both. Two added with 30 nodes and one
    // failed gives both counts, followed by the failure count and the first failure's text.
    text = QCoreApplication::translate("subscription", "已添加 %1 个订阅，解析到 %2 个节点")
               .arg(QString::number(outcome.added), QString::number(outcome.nodes));
    if (outcome.failed > 0) {
      text += QCoreApplication::translate("subscription", "；%1 个失败，%2")
                  .arg(QString::number(outcome.failed), outcome.firstFailure);
    }
  }
  if (outcome.ignoredLines > 0)
    text += QCoreApplication::translate("subscription", "（%1 行无法识别，已忽略）")
                .arg(outcome.ignoredLines);
  return text;
}

}  // namespace korvanta::app::subscription
