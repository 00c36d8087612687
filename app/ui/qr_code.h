#pragma once
// QR codes for share links and subscription addresses: drawing one, and finding those in
// a picture (a screenshot, a photo, an image on the clipboard).
#include <QImage>
#include <QString>
#include <QStringList>

namespace korvanta::app::qr {

// Black modules on white, `moduleSize` pixels each, with the standard quiet zone of four
// modules around. Null when the text is empty or too long for a QR code.
QImage encode(const QString& text, int moduleSize = 8);

// The text of every QR code found in `image`, in the order found; empty when there is none
// or the image is null.
QStringList decode(const QImage& image);

}  // namespace korvanta::app::qr
