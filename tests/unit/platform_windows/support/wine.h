#pragma once
// Whether the tests run under Wine rather than Windows: Wine's ntdll exports its version.
#include <windows.h>

namespace korvanta::test_support {

inline bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace korvanta::test_support
