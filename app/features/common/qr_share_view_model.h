#pragma once
// The QR share sheet's actions on one link: copy it, copy its QR code as an image, save
// the code as a PNG file.
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "view_model.h"

namespace korvanta::app {

class QrShareViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)

 public:
  // Pixels per module of the copied and saved image: large enough to print or scan from a
  // screen photo.
  static constexpr int kImageModuleSize = 10;

  explicit QrShareViewModel(QObject* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);

  Q_INVOKABLE void copyLink();
  Q_INVOKABLE void copyImage();
  // Writes the code to `file` whole or not at all (a ".png" is added when the name has no
  // suffix), and says which in the snack bar.
  Q_INVOKABLE void saveImage(const QUrl& file);
  // Where the save dialog starts: the pictures folder (home when there is none), and there
  // `name` + ".png" with characters no file name may hold replaced.
  Q_INVOKABLE QUrl saveFolder() const;
  Q_INVOKABLE QUrl suggestedFile(const QString& name) const;

 signals:
  void textChanged();

 private:
  QString text_;
};

}  // namespace korvanta::app
