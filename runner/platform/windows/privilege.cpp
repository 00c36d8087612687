/*
 * Reads elevation from the process's own access token; a failed open or query counts as not
 * elevated.
 */
#include "runner/platform/privilege.h"

#include <windows.h>

namespace korvanta {

bool RunsPrivileged() {
  HANDLE token = nullptr;
  // GetCurrentProcess returns a pseudo handle, so only the token needs closing.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                        elevation.TokenIsElevated != 0;
  CloseHandle(token);
  return elevated;
}

}  // namespace korvanta
