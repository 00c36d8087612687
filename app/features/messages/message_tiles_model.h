#pragma once
// The messages screen's tiles as a list model. Updates are applied as row changes,
// insertions and removals where the list keeps its order, so a list view keeps its scroll
// position when a page is appended or a message is marked read.
#include <QAbstractListModel>
#include <QVariantMap>
#include <QVector>

namespace korvanta::app {

class MessageTilesModel : public QAbstractListModel {
  Q_OBJECT

 public:
  // Each row's map is the delegate's `message`; rows are told apart by their "id".
  enum Role { MessageRole = Qt::UserRole + 1 };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void update(QVector<QVariantMap> rows);
  const QVector<QVariantMap>& rows() const { return rows_; }

 private:
  QVector<QVariantMap> rows_;
};

}  // namespace korvanta::app
