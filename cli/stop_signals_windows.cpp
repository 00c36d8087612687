#include "cli/stop_signals.h"

#include <windows.h>

#include <QMetaObject>
#include <mutex>

namespace korvanta::cli {
namespace {

std::mutex currentMutex;
StopSignals* current = nullptr;

// Set while no command is running: the connection is down, the process may end.
HANDLE idle() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
  return event;
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
  {
    const std::lock_guard lock(currentMutex);
    if (current == nullptr) return FALSE;  // the default: the process ends
    // Queued to the object's thread; dropped there if the object is gone by then.
    StopSignals* const target = current;
    QMetaObject::invokeMethod(target, [target] { emit target->stopRequested(); },
                              Qt::QueuedConnection);
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // Closing the console, signing out, shutting down: the process ends as soon as this
  // returns, so wait for the connection to come down first, within the five seconds the
  // system allows before it ends the process anyway.
  if (idle() != nullptr) ::WaitForSingleObject(idle(), 4500);
  return TRUE;
}

}  // namespace

StopSignals::StopSignals() {
  if (idle() != nullptr) ::ResetEvent(idle());
  {
    const std::lock_guard lock(currentMutex);
    current = this;
  }
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
  {
    const std::lock_guard lock(currentMutex);
    current = nullptr;
  }
  // Lets a handler waiting for a closing console return, and the process end.
  if (idle() != nullptr) ::SetEvent(idle());
  ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

}  // namespace korvanta::cli
