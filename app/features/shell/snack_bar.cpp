/*
 * Holds one message and its optional route; show() overwrites both and restarts a single-shot
 * timer that ends in dismiss().
 */
#include "snack_bar.h"

#include "app/ui/app_router.h"

namespace korvanta::app {

SnackBar::SnackBar(AppRouter& router, QObject* parent) : QObject(parent), router_(router) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &SnackBar::dismiss);
}

void SnackBar::show(const QString& text, int durationMs, const QString& actionLabel,
                    const QString& actionRoute) {
  text_ = text;
  actionLabel_ = actionLabel;
  actionRoute_ = actionRoute;
  visible_ = true;
  ++serial_;
  // Stopped even when no new countdown follows, or the previous message's timer would close a
  // message meant to stay.
  timer_.stop();
  if (durationMs > 0) timer_.start(durationMs);
  emit changed();
}

void SnackBar::dismiss() {
  timer_.stop();
  if (!visible_) return;
  visible_ = false;
  emit changed();
}

void SnackBar::triggerAction() {
  // Copied first, because a handler of changed() could call show() and replace the route.
  const QString route = actionRoute_;
  dismiss();
  if (!route.isEmpty()) router_.go(route);
}

}  // namespace korvanta::app
