/*
 * Binds a view model to its window's context and makes its texts follow the language. QML triggers
 * this through classBegin(), which looks the context up in the engine and calls attach(); from
 * then on app() and container() are usable, and a language change leads to retranslate().
 */
#include "view_model.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlEngine>
#include <QSet>
#include <QtQml/qqml.h>

#include "app_context.h"

namespace korvanta::app {

ViewModel::ViewModel(QObject* parent) : QObject(parent) {}

void ViewModel::attach(AppContext& app) {
  Q_ASSERT_X(!app_, "ViewModel", "attached twice");
  app_ = &app;
  // Connected with `this` as context, so the link ends with the view model; the virtual call
  // reaches a subclass's override.
  connect(&app, &AppContext::languageChanged, this, [this] { retranslate(); });
  onAttached();
}

void ViewModel::retranslate() {
  const QMetaObject* meta = metaObject();
  QSet<int> announced;
  // Starts at the concrete class's own properties, leaving out QObject's objectName. Properties
  // sharing a notify signal, such as several error texts, cause one emission, and those without a
  // signal are skipped.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QMetaMethod signal = meta->property(i).notifySignal();
    if (!signal.isValid() || signal.parameterCount() != 0 || announced.contains(signal.methodIndex()))
      continue;
    announced.insert(signal.methodIndex());
    signal.invoke(this, Qt::DirectConnection);
  }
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
