#pragma once
// What every screen's view model shares: the window's `App` context, found in the QML
// engine that creates the view model (before any of its properties are set), or given by
// C++ code that builds one directly.
#include <QObject>
#include <QQmlParserStatus>

namespace korvanta::app {

class AppContext;
class ProviderContainer;

class ViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)

 public:
  explicit ViewModel(QObject* parent = nullptr);

  // Connects the view model to `app` (which must outlive it). QML does this on creation;
  // C++ code that builds a view model calls it once, before using it.
  void attach(AppContext& app);

 protected:
  // Wires the view model to the app's state; runs once, from attach().
  virtual void onAttached() {}
  // After a language switch: by default every property is announced as changed, so texts
  // built in their getters are read again; a view model that keeps built texts rebuilds.
  virtual void retranslate();

  AppContext& app() const { return *app_; }
  ProviderContainer& container() const;

 private:
  void classBegin() override;
  void componentComplete() override {}

  AppContext* app_ = nullptr;
};

}  // namespace korvanta::app
