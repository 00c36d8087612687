#pragma once
// The messages screen: the inbox pages of the messages list holder as display-ready tiles,
// paging while scrolling, marking read and the detail of one message.
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/base/models/inbox_message.h"
#include "message_tiles_model.h"
#include "view_model.h"

namespace korvanta::app {

class MessagesListNotifier;

// The body on one line: runs of white space become one space, trimmed, at most 80
// characters followed by "…".
QString messagePreview(const QString& body);
// How long ago `created` was, seen at `now`: "刚刚", "N 分钟前", "HH:mm" today,
// "yyyy-MM-dd" after a week, else "M月d日 HH:mm".
QString messageTimeText(const QDateTime& created, const QDateTime& now);
// Material icon names for a severity: the tile's and the detail sheet's.
QString messageTileIcon(MessageSeverity severity);
QString messageDetailIcon(MessageSeverity severity);
QString severityName(MessageSeverity severity);

class MessagesViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  // Tiles (role "message"): id, title, preview, time, severity, icon, read.
  Q_PROPERTY(QAbstractListModel* items READ items CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool showError READ showError NOTIFY changed)
  Q_PROPERTY(bool showEmpty READ showEmpty NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY changed)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
  // The message in the detail sheet: title, body, severity, icon, time, author.
  Q_PROPERTY(QVariantMap detail READ detail NOTIFY detailChanged)

 public:
  explicit MessagesViewModel(QObject* parent = nullptr);

  QAbstractListModel* items() { return &tiles_; }
  bool loading() const;
  bool showError() const;
  bool showEmpty() const;
  QString errorText() const;
  bool hasUnread() const;
  bool refreshing() const { return refreshing_; }
  QVariantMap detail() const { return detail_; }

  // Loads the first page once the screen has been drawn.
  Q_INVOKABLE void start();
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void loadMore();
  // Marks the message read (not awaited) and fills `detail`.
  Q_INVOKABLE void open(const QString& id);
  Q_INVOKABLE void markAllRead();
  Q_INVOKABLE void copyDetail();

 signals:
  void changed();
  void refreshingChanged();
  void detailChanged();

 private:
  void onAttached() override;
  // The rows keep texts built in the language of the moment: build them again.
  void retranslate() override {
    rebuild();
    ViewModel::retranslate();
  }
  QCoro::Task<> runRefresh();
  QCoro::Task<> runMarkAll();
  void rebuild();

  MessagesListNotifier* list_ = nullptr;
  MessageTilesModel tiles_;
  QVariantMap detail_;
  bool refreshing_ = false;
};

}  // namespace korvanta::app
