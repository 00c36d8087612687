// Drawing QR codes and finding them again in pictures, as the import and share sheets use
// them.
#include "app/ui/qr_code.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

namespace korvanta::app {
namespace {

const QString kVless =
    "vless://11111111-2222-3333-4444-555555555555@node.example:443?security=reality&sni=a.example"
    "&fp=chrome&pbk=Xx1yY2zZ3&sid=ab12&type=tcp#%E9%A6%99%E6%B8%AF%2001";

TEST(QrCode, WhatIsDrawnReadsBackTheSame) {
  // A payload of 608 characters, to exercise a much denser code than the short links do. The other
  // cases add non-ASCII text and a line break.
  const QString vmess = "vmess://" + QString(600, 'A');
  const QString cases[] = {kVless, "https://panel.example/api/v1/client/subscribe?token=abc",
                           "trojan://pässwörd@节点.example:443#日本 东京", vmess,
                           kVless + "\n" + "ss://YWVzLTI1Ni1nY206cA@1.2.3.4:8388#b"};
  for (const QString& text : cases) {
    SCOPED_TRACE(text.toStdString());
    const QImage image = qr::encode(text, 4);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    // Quiet zone: the border is white all round.
    EXPECT_EQ(qGray(image.pixel(0, 0)), 255);
    // The opposite corner as well, so a border missing on the right or at the bottom is noticed.
    EXPECT_EQ(qGray(image.pixel(image.width() - 1, image.height() - 1)), 255);
    // The whole list is compared: one code gives exactly one entry, even when its text holds two
    // links on separate lines.
    EXPECT_EQ(qr::decode(image), QStringList{text});
  }
}

TEST(QrCode, NothingToDrawGivesNoImage) {
  EXPECT_TRUE(qr::encode("").isNull());
  // Lower-case letters need byte mode, where the largest QR code holds 2953 bytes, so 5000 cannot
  // fit.
  EXPECT_TRUE(qr::encode(QString(5000, 'x')).isNull()) << "beyond what a QR code holds";
}

// A screenshot: the code small, off centre, on a coloured page with other things on it;
// a PNG with transparency; two codes side by side.
TEST(QrCode, FoundInPicturesAsTheyComeFromScreensAndFiles) {
  const QImage code = qr::encode(kVless, 3);
  QImage screenshot(1280, 800, QImage::Format_RGB32);
  screenshot.fill(QColor("#2b3a55"));
  {
    // Scoped so that the painter has finished with the image before it is decoded; the same holds
    // for the painters below.
    QPainter painter(&screenshot);
    painter.fillRect(40, 40, 500, 300, QColor("#e0e0e0"));
    painter.setBrush(QColor("#ff9800"));
    painter.drawEllipse(80, 400, 200, 120);
    // A white card 20 pixels larger than the code on each side, which keeps the code's edge apart
    // from the dark page.
    painter.fillRect(700, 200, code.width() + 40, code.height() + 40, Qt::white);
    painter.drawImage(720, 220, code);
  }
  EXPECT_EQ(qr::decode(screenshot), QStringList{kVless});

  QImage transparent(code.size(), QImage::Format_ARGB32);
  // Transparent pixels have black colour values under zero alpha. Only the dark modules are
  // painted, so a decoder that just dropped the alpha would see solid black.
  transparent.fill(Qt::transparent);
  {
    QPainter painter(&transparent);
    for (int y = 0; y < code.height(); ++y)
      for (int x = 0; x < code.width(); ++x)
        if (qGray(code.pixel(x, y)) < 128) painter.fillRect(x, y, 1, 1, Qt::black);
  }
  EXPECT_EQ(qr::decode(transparent), QStringList{kVless}) << "transparent means white here";

  const QString second = "https://panel.example/sub";
  const QImage other = qr::encode(second, 3);
  // The height comes from the first code alone, so the second text must not need a taller one or
  // its bottom would be cut off. The 60 extra pixels are the gap between them.
  QImage pair(code.width() + other.width() + 60, code.height(), QImage::Format_RGB32);
  pair.fill(Qt::white);
  {
    QPainter painter(&pair);
    painter.drawImage(0, 0, code);
    painter.drawImage(code.width() + 60, 0, other);
  }
  QStringList both = qr::decode(pair);
  // Both lists are sorted because the order in which codes are found is not part of what is
  // checked.
  both.sort();
  QStringList expected{kVless, second};
  expected.sort();
  EXPECT_EQ(both, expected);
}

TEST(QrCode, PicturesWithoutACodeGiveNothing) {
  QImage noise(400, 300, QImage::Format_Grayscale8);
  // The pattern differs from run to run, as the global generator is not given a fixed seed.
  auto* random = QRandomGenerator::global();
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x)
      noise.setPixel(x, y, random->bounded(2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  QImage blank(300, 300, QImage::Format_RGB32);
  blank.fill(Qt::white);
  EXPECT_TRUE(qr::decode(noise).isEmpty());
  EXPECT_TRUE(qr::decode(blank).isEmpty());
  // A null image counts as a picture without a code and gives an empty list too.
  EXPECT_TRUE(qr::decode(QImage()).isEmpty());
}

}  // namespace
}  // namespace korvanta::app
