/*
 * Encodes the text when it changes and keeps the result as a small image, which paint() enlarges
 * by a whole factor and centres.
 */
#include "qr_code_view.h"

#include <QPainter>

#include "app/ui/qr_code.h"

namespace korvanta::app {

QrCodeView::QrCodeView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(false);
  setImplicitSize(240, 240);
}

void QrCodeView::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // Encoded before textChanged is emitted, because `valid` shares that signal and must already
  // match the new text.
  code_ = qr::encode(text_, 1);
  update();
  emit textChanged();
}

void QrCodeView::paint(QPainter* painter) {
  if (code_.isNull()) return;
  // Whole pixels per module, so every module has the same size and edges stay sharp.
  const int side = static_cast<int>(std::min(width(), height()));
  // In a 240-pixel item a code 29 modules wide gets 240 / 29 = 8 pixels per module, so 232 are
  // drawn with a margin of 4 on each side. The lower bound of 1 keeps the size from becoming zero.
  const int module = std::max(1, side / code_.width());
  const int drawn = module * code_.width();
  const QRect target((static_cast<int>(width()) - drawn) / 2,
                     (static_cast<int>(height()) - drawn) / 2, drawn, drawn);
  painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter->drawImage(target, code_);
}

}  // namespace korvanta::app
