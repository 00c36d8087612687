#pragma once
// The subscriptions screen: one card per stored subscription, adding (fetch and parse at
// once), refreshing and deleting them.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/base/models/subscription.h"
#include "subscription_import.h"
#include "view_model.h"

namespace korvanta::app {

class SubscriptionsViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  // Each: id, name, shownUrl (masked), countText, updatedText.
  Q_PROPERTY(QVariantList subscriptions READ subscriptions NOTIFY changed)

 public:
  explicit SubscriptionsViewModel(QObject* parent = nullptr);

  bool signedIn() const;
  QVariantList subscriptions() const { return cards_; }

  // Does nothing when the trimmed URL is blank.
  Q_INVOKABLE void add(const QString& name, const QString& url, const QString& userAgent);
  Q_INVOKABLE void refresh(const QString& id);
  Q_INVOKABLE void remove(const QString& id);

  // Adds the subscription addresses and share links found: in the clipboard's text, in the
  // QR codes of the clipboard's image, or in those of an image file. Says in the snack bar
  // what was added, or why nothing was.
  Q_INVOKABLE void pasteFromClipboard();
  Q_INVOKABLE void scanClipboardImage();
  Q_INVOKABLE void scanImageFile(const QUrl& file);

 signals:
  void changed();

 private:
  void onAttached() override;
  // The rows keep texts built in the language of the moment: build them again.
  void retranslate() override {
    rebuild();
    ViewModel::retranslate();
  }
  void rebuild();
  void importFound(const subscription::FoundTexts& found, const QString& nothingUsable);
  // Adds the records one after another and says in the snack bar what came of them (for
  // one record: its node count, or why it failed).
  QCoro::Task<> runImport(std::vector<Subscription> records, int ignoredLines);
  // Stores `record`, fetches it and reloads the node list; the number of nodes it holds.
  QCoro::Task<int> addAndFetch(Subscription record);
  QCoro::Task<> runRefresh(std::string id);
  QCoro::Task<> runRemove(std::string id);

  QVariantList cards_;
};

}  // namespace korvanta::app
