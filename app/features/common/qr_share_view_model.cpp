/*
 * Carries out the share actions on the current text, encoding the QR image anew for each copy or
 * save instead of caching it. An action with nothing to work on returns silently; otherwise a
 * snack bar reports the outcome. The save dialog's suggestion builds on the folder chosen by
 * saveFolder().
 */
#include "qr_share_view_model.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/ui/qr_code.h"
#include "app_context.h"

namespace korvanta::app {

QrShareViewModel::QrShareViewModel(QObject* parent) : ViewModel(parent) {}

void QrShareViewModel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit textChanged();
}

void QrShareViewModel::copyLink() {
  if (text_.isEmpty()) return;
  app().copyText(text_);
  app().snackBar()->show(tr("链接已复制"));
}

void QrShareViewModel::copyImage() {
  const QImage image = qr::encode(text_, kImageModuleSize);
  QClipboard* clipboard = QGuiApplication::clipboard();
  // The image is null when the text cannot be encoded, and the clipboard is then left as it was.
  if (image.isNull() || !clipboard) return;
  clipboard->setImage(image);
  app().snackBar()->show(tr("二维码图片已复制"));
}

void QrShareViewModel::saveImage(const QUrl& file) {
  const QImage image = qr::encode(text_, kImageModuleSize);
  if (image.isNull() || !file.isLocalFile()) return;
  QString path = file.toLocalFile();
  if (QFileInfo(path).suffix().isEmpty()) path += ".png";
  QSaveFile out(path);
  // The steps short-circuit in order. QSaveFile writes to a temporary file and commit() renames it
  // into place, so a failure before that leaves an existing file untouched.
  const bool saved = out.open(QIODevice::WriteOnly) && image.save(&out, "PNG") && out.commit();
  if (saved) {
    app().snackBar()->show(tr("二维码已保存到 %1").arg(QFileInfo(path).fileName()));
  } else {
    const QString reason = out.errorString();
    out.cancelWriting();
    app().snackBar()->show(tr("保存失败: %1").arg(reason));
  }
}

QUrl QrShareViewModel::saveFolder() const {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  return QUrl::fromLocalFile(folder);
}

QUrl QrShareViewModel::suggestedFile(const QString& name) const {
  QString safe;
  // Path separators, colons and control characters become underscores, so the name stays a single
  // path component: "a/b:c" gives "a_b_c.png".
  for (const QChar c : name.trimmed())
    safe += (c == '/' || c == '\\' || c == ':' || c.category() == QChar::Other_Control) ? QChar('_') : c;
  // A blank name becomes "korvanta-qr.png"; a leading dot also gets the prefix, so ".x" gives
  // "korvanta-qr.x.png" and not a hidden file.
  if (safe.isEmpty() || safe.startsWith('.')) safe.prepend("korvanta-qr");
  return QUrl::fromLocalFile(QDir(saveFolder().toLocalFile()).filePath(safe + ".png"));
}

}  // namespace korvanta::app
