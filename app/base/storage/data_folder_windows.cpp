#include "app/base/storage/data_folder.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace korvanta::app {
namespace {

// The variable's value through the wide environment, so a folder name outside the ANSI
// code page arrives whole; nothing when unset or empty.
std::filesystem::path variableFolder(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  if (value == nullptr || *value == L'\0') return {};
  return std::filesystem::path(value);
}

std::filesystem::path roamingAppData() {
  PWSTR raw = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> owned(raw, &::CoTaskMemFree);
  if (SUCCEEDED(result) && raw != nullptr && *raw != L'\0') return std::filesystem::path(raw);
  // A profile whose known folders cannot be read (a service account, a broken profile):
  // the variable the system sets for the same folder.
  const std::filesystem::path fromVariable = variableFolder(L"APPDATA");
  if (fromVariable.is_absolute()) return fromVariable;
  return {};
}

}  // namespace

std::filesystem::path dataFolder() {
  if (const std::filesystem::path home = variableFolder(L"KORVANTA_HOME"); !home.empty())
    return std::filesystem::absolute(home);
  const std::filesystem::path base = roamingAppData();
  if (base.empty()) throw std::runtime_error("the application data folder is unknown");
  return base / "Korvanta";
}

}  // namespace korvanta::app
