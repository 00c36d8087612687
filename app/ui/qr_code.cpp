/*
 * Turns text into a QR picture and finds QR texts in a picture, with ZXing handling the symbols
 * and QImage the pixels. The two directions share no state. Encoding asks ZXing for the bare
 * modules and paints scale and margin itself; decoding flattens the picture to grey and lets ZXing
 * read those pixels in place.
 */
#include "app/ui/qr_code.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <QPainter>
#include <exception>

namespace korvanta::app::qr {
namespace {

constexpr int kQuietZone = 4;

}  // namespace

QImage encode(const QString& text, int moduleSize) {
  if (text.isEmpty() || moduleSize < 1) return {};
  ZXing::BitMatrix modules;
  try {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setEncoding(ZXing::CharacterSet::UTF8).setMargin(0);
    // Size 0 by 0 with margin 0 gives one matrix cell per module, which the scaling below relies
    // on.
    modules = writer.encode(text.toStdString(), 0, 0);
  } catch (const std::exception&) {
    return {};  // more than a QR code holds
  }
  // For 21 modules at moduleSize 8 the side is (21 + 8) * 8 = 232 pixels, and module (0, 0) starts
  // at pixel 32.
  const int side = (modules.width() + 2 * kQuietZone) * moduleSize;
  QImage image(side, side, QImage::Format_Grayscale8);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < modules.height(); ++y)
    for (int x = 0; x < modules.width(); ++x)
      if (modules.get(x, y))
        painter.fillRect((x + kQuietZone) * moduleSize, (y + kQuietZone) * moduleSize,
                         moduleSize, moduleSize, Qt::black);
  return image;
}

QStringList decode(const QImage& image) {
  if (image.isNull()) return {};
  // Transparent pixels read as black in a plain grey conversion; put the picture on white.
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  {
    // The inner scope ends the painter before `flat` is converted.
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
  }
  const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  // The view borrows the pixels, so `grey` must live until ReadBarcodes returns. QImage pads rows
  // to four bytes (101 grey pixels take 104), hence the explicit row stride.
  const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                              ZXing::ImageFormat::Lum, static_cast<int>(grey.bytesPerLine()));
  QStringList texts;
  for (const ZXing::Result& found : ZXing::ReadBarcodes(view, hints))
    if (found.isValid()) texts << QString::fromStdString(found.text());
  return texts;
}

}  // namespace korvanta::app::qr
