// Importing subscriptions from the clipboard and from QR codes, and the QR share sheet of
// the account's subscription link: what a user pastes or scans lands as subscriptions, and
// what the sheet shows, copies and saves scans back to the link.
#include "tests/ui/support/ui_harness.h"
#include "tests/ui/support/scroll_into_view.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include "app/state/server_list_notifier.h"
#include "app/state/subscription_list_notifier.h"
#include "app/ui/qr_code.h"

namespace korvanta::ui_test {
namespace {

const QString kNodeA =
    "vless://6f1c3a52-8f0e-4c4e-9a43-2b7f5e1d9c01@127.0.0.1:9?type=tcp&security=none#Pasted%20A";
const QString kNodeB = "trojan://pw@127.0.0.1:9?security=none#Pasted%20B";
const QString kNodeC = "ss://YWVzLTI1Ni1nY206cGFzcw@127.0.0.1:9#Scanned%20C";

// Chooses `file` in a file dialog as its accepting would: the file becomes the selected
// one and the dialog says it was accepted. (Its own accept() takes the selection from the
// dialog's file list, which a test cannot click through.)
void choose(QObject* dialog, const QString& file) {
  dialog->setProperty("selectedFile", QUrl::fromLocalFile(file));
  QMetaObject::invokeMethod(dialog, "close");
  QMetaObject::invokeMethod(dialog, "accepted");
}

class QrImport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui.until([&] { return ui.container->serverList().state().size() == 4; }));
    ui.router().go("/subscriptions");
    ASSERT_NE(ui.find("subscriptionsPage"), nullptr);
  }
  // The subscriptions that hold share links inline: the imports here. (The account's own
  // subscription, an address, may arrive at any time.)
  size_t importedCount() {
    size_t count = 0;
    for (const auto& record : ui.container->subscriptionList().state())
      if (record.url.rfind("http", 0) != 0) ++count;
    return count;
  }
  // Picks an entry of the import menu in the title bar.
  void importBy(const char* entry) {
    ui.click("subscriptionsImport");
    QQuickItem* item = ui.find(QString::fromUtf8(entry));
    ASSERT_NE(item, nullptr) << entry;
    ui.clickItem(item);
  }
  // Waits for the next snack bar text and clears it.
  QString nextSnack() {
    QString text;
    ui.until([&] { return !(text = ui.snack()).isEmpty(); });
    ui.context->snackBar()->dismiss();
    ui.settle();
    return text;
  }
  std::vector<std::string> remarks() {
    std::vector<std::string> found;
    for (const auto& node : ui.container->serverList().state()) found.push_back(node.remark);
    return found;
  }
  bool hasRemark(const std::string& remark) {
    const auto all = remarks();
    return std::find(all.begin(), all.end(), remark) != all.end();
  }
  QObject* imageDialog() {
    return ui.find("subscriptionsPage")->findChild<QObject*>("subscriptionsImageDialog");
  }

  UiHarness ui{{.signedIn = true}};
  QClipboard* clipboard = QGuiApplication::clipboard();
};

TEST_F(QrImport, ClipboardTextAddsItsLinksAsOneSubscription) {
  clipboard->setText("两个节点:\r\n" + kNodeA + "\r\n" + kNodeB + "\r\n");
  importBy("subscriptionsPaste");
  EXPECT_EQ(nextSnack(), "添加成功，解析到 2 个节点（1 行无法识别，已忽略）");
  ASSERT_TRUE(ui.until([&] { return hasRemark("Pasted A") && hasRemark("Pasted B"); }));
  ASSERT_EQ(importedCount(), 1u);
  bool stored = false;
  for (const auto& record : ui.container->subscriptionList().state())
    stored = stored || record.url == (kNodeA + "\n" + kNodeB).toStdString();
  EXPECT_TRUE(stored) << "both links in one subscription, one per line";

  // The same links again: the store refuses the copy and says so.
  importBy("subscriptionsPaste");
  EXPECT_TRUE(nextSnack().contains("订阅已存在"));

  const struct {
    QString clipboard;
    const char* snack;
  } refused[] = {
      {"", "剪贴板中没有文字"},
      {"  \n ", "剪贴板中没有文字"},
      {"just some words\nhttps://", "剪贴板中没有订阅地址或分享链接"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.snack);
    clipboard->setText(c.clipboard);
    importBy("subscriptionsPaste");
    EXPECT_EQ(nextSnack(), QString::fromUtf8(c.snack));
  }
  EXPECT_EQ(importedCount(), 1u) << "nothing more was added";
}

TEST_F(QrImport, QrCodesInTheClipboardImageAndInFilesAreAdded) {
  // Two codes in one picture, as a screenshot of a page that shows several.
  const QImage first = app::qr::encode(kNodeA, 4);
  const QImage second = app::qr::encode(kNodeB, 4);
  QImage both(first.width() + second.width() + 40, std::max(first.height(), second.height()),
              QImage::Format_RGB32);
  both.fill(Qt::white);
  {
    QPainter painter(&both);
    painter.drawImage(0, 0, first);
    painter.drawImage(first.width() + 40, 0, second);
  }
  clipboard->setImage(both);
  importBy("subscriptionsScanClipboard");
  EXPECT_EQ(nextSnack(), "添加成功，解析到 2 个节点");
  EXPECT_TRUE(ui.until([&] { return hasRemark("Pasted A") && hasRemark("Pasted B"); }));

  // A file, chosen in the file dialog.
  const QString file = QString::fromStdString((ui.dir.path() / "code.png").string());
  ASSERT_TRUE(app::qr::encode(kNodeC, 6).save(file));
  QObject* dialog = imageDialog();
  ASSERT_NE(dialog, nullptr);
  importBy("subscriptionsScanFile");
  ASSERT_TRUE(ui.until([&] { return dialog->property("visible").toBool(); }));
  choose(dialog, file);
  EXPECT_EQ(nextSnack(), "添加成功，解析到 1 个节点");
  EXPECT_TRUE(ui.until([&] { return hasRemark("Scanned C"); }));
  EXPECT_EQ(importedCount(), 2u);
}

TEST_F(QrImport, PicturesWithoutAUsableCodeSayWhy) {
  const QString notAnImage = QString::fromStdString((ui.dir.path() / "notes.png").string());
  {
    QFile out(notAnImage);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("this is text, not a picture");
  }
  const QString prose = QString::fromStdString((ui.dir.path() / "prose.png").string());
  ASSERT_TRUE(app::qr::encode("欢迎使用", 5).save(prose));
  QImage blank(200, 200, QImage::Format_RGB32);
  blank.fill(Qt::white);

  clipboard->clear();
  importBy("subscriptionsScanClipboard");
  EXPECT_EQ(nextSnack(), "剪贴板中没有图片");
  clipboard->setImage(blank);
  importBy("subscriptionsScanClipboard");
  EXPECT_EQ(nextSnack(), "图片中没有找到二维码");

  QObject* dialog = imageDialog();
  ASSERT_NE(dialog, nullptr);
  const struct {
    QString file;
    const char* snack;  // the beginning of it
  } files[] = {
      {notAnImage, "无法读取图片 notes.png: "},
      {prose, "二维码中没有订阅地址或分享链接"},
  };
  for (const auto& c : files) {
    SCOPED_TRACE(c.snack);
    choose(dialog, c.file);
    EXPECT_TRUE(nextSnack().startsWith(QString::fromUtf8(c.snack)));
  }
  EXPECT_EQ(importedCount(), 0u);
}

// The my-subscription sheet's link as a QR code: on screen, copied, saved.
TEST(QrShareSheet, ShowsCopiesAndSavesTheSubscriptionLinkAsACode) {
  UiHarness ui({.signedIn = true});
  ui.router().go("/subscriptions");
  ui.click("subscriptionsMine");
  ASSERT_NE(ui.find("mySubscriptionLink"), nullptr);
  const QString link = ui.text("mySubscriptionLink");
  ASSERT_FALSE(link.isEmpty());
  ASSERT_TRUE(scrollIntoView(ui, "mySubscriptionQr"));
  ui.click("mySubscriptionQr");
  QQuickItem* code = ui.find("qrShareCode");
  ASSERT_NE(code, nullptr);
  ASSERT_TRUE(code->property("valid").toBool());
  EXPECT_EQ(ui.text("qrShareTitle"), "我的订阅");
  // What the window shows scans back to the link.
  const QImage shown = ui.grab(std::filesystem::path(KORVANTA_BINARY_DIR) / "screenshots" / "qr-share-sheet-1024-light.png");
  EXPECT_EQ(app::qr::decode(shown), QStringList{link});

  ui.click("qrShareCopyLink");
  EXPECT_EQ(ui.app().clipboardText(), link);
  EXPECT_EQ(ui.snack(), "链接已复制");
  ui.click("qrShareCopyImage");
  EXPECT_EQ(app::qr::decode(QGuiApplication::clipboard()->image()), QStringList{link});
  EXPECT_EQ(ui.snack(), "二维码图片已复制");

  // Saving: the dialog offers a PNG named after the sheet; the file written scans back.
  QObject* dialog = ui.find("subscriptionsPage")->findChild<QObject*>("qrShareSaveDialog");
  ASSERT_NE(dialog, nullptr);
  ui.click("qrShareSave");
  ASSERT_TRUE(ui.until([&] { return dialog->property("visible").toBool(); }));
  EXPECT_TRUE(dialog->property("currentFile").toUrl().toLocalFile().endsWith("/korvanta-subscription.png"));
  const QString saved = QString::fromStdString((ui.dir.path() / "mine").string());
  choose(dialog, saved);
  ASSERT_TRUE(ui.until([&] { return ui.snack() == "二维码已保存到 mine.png"; })) << ui.snack().toStdString();
  EXPECT_EQ(app::qr::decode(QImage(saved + ".png")), QStringList{link});

  // A folder that does not exist: the save fails, says so, and leaves nothing behind.
  const QString nowhere = QString::fromStdString((ui.dir.path() / "missing" / "code.png").string());
  choose(dialog, nowhere);
  ASSERT_TRUE(ui.until([&] { return ui.snack().startsWith("保存失败: "); })) << ui.snack().toStdString();
  EXPECT_FALSE(QDir(QString::fromStdString((ui.dir.path() / "missing").string())).exists());
}

}  // namespace
}  // namespace korvanta::ui_test
