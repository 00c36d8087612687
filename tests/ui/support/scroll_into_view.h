#pragma once
// Scrolls the page holding an item until the item sits in the middle of the view (or as
// near as the page allows), as a user does before pressing a row further down.
#include <QQuickItem>
#include <algorithm>

#include "tests/ui/support/ui_harness.h"

namespace korvanta::ui_test {

// True when the item was found; an item on no scrolled page stays where it is.
inline bool scrollIntoView(WindowDriver& ui, const QString& name) {
  QQuickItem* item = ui.find(name);
  if (!item) return false;
  for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
    // A Flickable, found by its properties (its class is private to Qt).
    if (!up->property("contentY").isValid() || !up->property("contentHeight").isValid())
      continue;
    const qreal top = item->mapToItem(up, QPointF(0, 0)).y();
    const qreal wanted =
        up->property("contentY").toReal() + top - (up->height() - item->height()) / 2;
    const qreal last = std::max<qreal>(0, up->property("contentHeight").toReal() - up->height());
    up->setProperty("contentY", std::clamp<qreal>(wanted, 0, last));
    ui.settle();
    break;
  }
  return true;
}

}  // namespace korvanta::ui_test
