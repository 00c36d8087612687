/*
 * A flat list model that gives QML one map per message under a single role. update() compares the
 * new rows with the old by position and emits the narrowest change it can, so untouched tiles need
 * not be rebuilt.
 */
#include "message_tiles_model.h"

#include <algorithm>

namespace korvanta::app {

// A flat list has no children, so any valid parent reports zero rows.
int MessageTilesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant MessageTilesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size() || role != MessageRole) return {};
  return rows_.at(index.row());
}

QHash<int, QByteArray> MessageTilesModel::roleNames() const {
  return {{MessageRole, "message"}};
}

// Ids must match over the shared length. From ids 1, 2 to 1, 2, 3 only row 2 is inserted; a new
// message in front, 3, 1, 2, differs at row 0 and resets the model.
void MessageTilesModel::update(QVector<QVariantMap> rows) {
  const qsizetype shared = std::min(rows_.size(), rows.size());
  for (qsizetype i = 0; i < shared; ++i) {
    if (rows_[i].value("id") != rows[i].value("id")) {
      // Another order or other messages: start over.
      beginResetModel();
      rows_ = std::move(rows);
      endResetModel();
      return;
    }
  }
  for (qsizetype i = 0; i < shared; ++i) {
    if (rows_[i] == rows[i]) continue;
    rows_[i] = rows[i];
    const QModelIndex changed = index(static_cast<int>(i));
    emit dataChanged(changed, changed, {MessageRole});
  }
  if (rows.size() > rows_.size()) {
    // Row bounds are inclusive and must be announced before rows_ changes.
    beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(rows.size() - 1));
    for (qsizetype i = rows_.size(); i < rows.size(); ++i) rows_.append(rows[i]);
    endInsertRows();
  } else if (rows.size() < rows_.size()) {
    beginRemoveRows({}, static_cast<int>(rows.size()), static_cast<int>(rows_.size() - 1));
    rows_.resize(rows.size());
    endRemoveRows();
  }
}

}  // namespace korvanta::app
