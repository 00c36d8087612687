#include "view_model.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>

#include "app_context.h"

namespace korvanta::app {

ViewModel::ViewModel(QObject* parent) : QObject(parent) {}

void ViewModel::attach(AppContext& app) {
  Q_ASSERT_X(!app_, "ViewModel", "attached twice");
  app_ = &app;
  onAttached();
}

ProviderContainer& ViewModel::container() const { return app_->container(); }

void ViewModel::classBegin() {
  QQmlEngine* engine = qmlEngine(this);
  AppContext* app = engine ? AppContext::of(*engine) : nullptr;
  // Every getter reads the context: without one the screen cannot work at all.
  if (!app) qFatal("%s was created without the window's App", metaObject()->className());
  attach(*app);
}

}  // namespace korvanta::app
