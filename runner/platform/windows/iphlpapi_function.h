#pragma once

// IP Helper calls that an older Windows, or Wine, does not export. They are looked up at
// run time so that the program still starts without them; the caller then reports which
// call is missing instead of failing to load.

#include <windows.h>

#include <cerrno>
#include <string>

#include "runner/platform/sys_status.h"

namespace korvanta::win {

// The export `name` of iphlpapi.dll as `Function*`, or null when it is missing.
template <typename Function>
Function* IphlpapiFunction(const char* name) {
  HMODULE module = GetModuleHandleW(L"iphlpapi.dll");
  if (module == nullptr) module = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// ENOSYS: "<name> is not available on this system".
inline SysStatus MissingFunction(const char* name) {
  return SysStatus::failure(ENOSYS, std::string(name) + " is not available on this system");
}

}  // namespace korvanta::win
