/*
 * Keeps a stack of location strings that is never empty. After construction it changes only in
 * replaceStack, which signals when the new stack differs. go, push and refresh first pass their
 * location through resolve, which turns unknown paths into home and then applies the sign-in
 * redirect.
 */
#include "app/ui/app_router.h"

#include <QUrl>
#include <QUrlQuery>

namespace korvanta::app {

namespace {

QString pathOf(const QString& location) {
  const auto query = location.indexOf(u'?');
  return query < 0 ? location : location.left(query);
}

// "/login", "/register" and "/membership" are known paths too, but are shown outside the shell and
// so are not listed here.
const QStringList& shellPaths() {
  static const QStringList paths{"/",          "/servers",   "/subscriptions",
                                 "/settings",  "/messages",  "/referral",
                                 "/dailyprize", "/statistics", "/logs"};
  return paths;
}

}  // namespace

AppRouter::AppRouter(std::function<bool()> signedIn, QObject* parent)
    : QObject(parent), signedIn_(std::move(signedIn)) {
  // Set directly, so nothing is signalled during construction. When signed out, the stack starts
  // as "/login".
  stack_ = {resolve("/")};
}

QString AppRouter::path() const { return pathOf(location()); }

bool AppRouter::insideShell() const { return shellPaths().contains(path()); }

const QStringList& AppRouter::navLocations() {
  static const QStringList locations{"/",         "/servers",    "/messages",
                                     "/referral", "/dailyprize", "/settings"};
  return locations;
}

QString AppRouter::navLocation(int index) const {
  return index >= 0 && index < navLocations().size() ? navLocations()[index] : QString("/");
}

int AppRouter::indexOf(const QString& path) {
  const auto& items = navLocations();
  for (int i = 0; i < items.size(); ++i) {
    // Home is compared whole because each path begins with "/" and a prefix test would let it
    // match first. "/servers" gives 1, while "/logs" matches no item and falls back to 0.
    if (items[i] == "/" ? path == "/" : path.startsWith(items[i])) return i;
  }
  return 0;
}

QString AppRouter::redirect(const QString& path, bool signedIn) {
  const bool onAuthScreen = path == "/login" || path == "/register";
  if (!signedIn && !onAuthScreen) return "/login";
  if (signedIn && onAuthScreen) return "/";
  return {};
}

bool AppRouter::isKnownPath(const QString& path) {
  return shellPaths().contains(path) || path == "/login" || path == "/register" ||
         path == "/membership";
}

QString AppRouter::resolve(const QString& location) const {
  // A known location keeps its query. An unknown one loses it: "/nowhere?a=1" becomes "/", or
  // "/login" when signed out.
  QString target = isKnownPath(pathOf(location)) ? location : QString("/");
  const QString redirected = redirect(pathOf(target), signedIn_ && signedIn_());
  return redirected.isEmpty() ? target : redirected;
}

void AppRouter::replaceStack(QStringList stack) {
  if (stack == stack_) return;
  stack_ = std::move(stack);
  emit locationChanged();
}

void AppRouter::go(const QString& location) {
  const QString target = resolve(location);
  replaceStack({target});
}

void AppRouter::push(const QString& location) {
  const QString target = resolve(location);
  // A redirect starts over at its target rather than stacking on a screen the user may
  // no longer see.
  if (target != location) return replaceStack({target});
  QStringList stack = stack_;
  stack.append(target);
  replaceStack(std::move(stack));
}

void AppRouter::pop() {
  // Keeps at least one entry, which location() needs to read the top.
  if (stack_.size() < 2) return;
  QStringList stack = stack_;
  stack.removeLast();
  replaceStack(std::move(stack));
}

QString AppRouter::queryParameter(const QString& name) const {
  const QString loc = location();
  const auto query = loc.indexOf(u'?');
  if (query < 0) return {};
  return QUrlQuery(loc.mid(query + 1)).queryItemValue(name, QUrl::FullyDecoded);
}

void AppRouter::refresh() {
  const QString target = resolve(location());
  // Without this test a refresh that redirects nowhere would still cut the stack down to its top
  // entry.
  if (target != location()) replaceStack({target});
}

}  // namespace korvanta::app
