#pragma once
// Draws `text` as a QR code, as large as the item allows, sharp at any scale.
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvanta::app {

class QrCodeView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  // False when there is no text or it does not fit in a QR code.
  Q_PROPERTY(bool valid READ valid NOTIFY textChanged)

 public:
  explicit QrCodeView(QQuickItem* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  bool valid() const { return !code_.isNull(); }
  void paint(QPainter* painter) override;

 signals:
  void textChanged();

 private:
  QString text_;
  QImage code_;  // one pixel per module, quiet zone included
};

}  // namespace korvanta::app
