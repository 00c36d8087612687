#pragma once

// The helper's entry in the service control manager: registered to start with the system
// as LocalSystem, and removed again.

#include <string>

namespace korvanta {

inline constexpr const wchar_t* kHelperServiceName = L"KorvantaHelper";

// Registers this program (with `arguments` after it) as an automatic service and starts
// it; false with `error` when the manager refuses (not an administrator, already there).
bool InstallHelperService(const std::wstring& arguments, std::string& error);
// Stops the service when it runs, then removes it.
bool UninstallHelperService(std::string& error);

}  // namespace korvanta
