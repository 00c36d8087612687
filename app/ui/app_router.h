#pragma once
// Path-style navigation for the window: a stack of locations whose top is on screen.
// "go" replaces the stack, "push" puts a location on top. Before every navigation, and
// whenever refresh() is called (sign-in state changed), the sign-in redirect runs:
// signed-out users stay on "/login" and "/register", signed-in users are kept away
// from them.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace korvanta::app {

class AppRouter : public QObject {
  Q_OBJECT
  // The full location on top of the stack, query included ("/membership?renew=bronze").
  Q_PROPERTY(QString location READ location NOTIFY locationChanged)
  // The location without its query ("/membership").
  Q_PROPERTY(QString path READ path NOTIFY locationChanged)
  // The navigation item that the location highlights.
  Q_PROPERTY(int navIndex READ navIndex NOTIFY locationChanged)
  // Whether the location is shown inside the main shell (rail or bottom bar).
  Q_PROPERTY(bool insideShell READ insideShell NOTIFY locationChanged)
  Q_PROPERTY(int depth READ depth NOTIFY locationChanged)

 public:
  // `signedIn` answers whether a profile exists; it is asked on every redirect.
  explicit AppRouter(std::function<bool()> signedIn, QObject* parent = nullptr);

  QString location() const { return stack_.last(); }
  QString path() const;
  int navIndex() const { return indexOf(path()); }
  bool insideShell() const;
  int depth() const { return static_cast<int>(stack_.size()); }

  Q_INVOKABLE void go(const QString& location);
  Q_INVOKABLE void push(const QString& location);
  // Back to the location below the top; does nothing at the bottom of the stack.
  Q_INVOKABLE void pop();
  // The value of a query parameter of the current location; empty when absent.
  Q_INVOKABLE QString queryParameter(const QString& name) const;
  // Re-runs the redirect for the current location.
  Q_INVOKABLE void refresh();
  Q_INVOKABLE QString navLocation(int index) const;

  // The six navigation items' locations, in order.
  static const QStringList& navLocations();
  // "/" matches only itself; any other item matches the locations that begin with it.
  static int indexOf(const QString& path);
  // Where a navigation to `path` must go instead, or an empty string to stay.
  static QString redirect(const QString& path, bool signedIn);
  // Whether the router knows the path; unknown paths lead home.
  static bool isKnownPath(const QString& path);

 signals:
  void locationChanged();

 private:
  QString resolve(const QString& location) const;
  void replaceStack(QStringList stack);

  std::function<bool()> signedIn_;
  QStringList stack_{"/"};
};

}  // namespace korvanta::app
