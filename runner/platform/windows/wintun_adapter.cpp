/*
 * Loads wintun.dll, makes or reopens one adapter under a fixed GUID, and keeps the library and the
 * adapter handle until Close. Create first closes whatever the object held, then works step by
 * step, and a failing step leaves through Fail, which stores the message and undoes the rest. The
 * handle depends on the library, so it is released first.
 */
#include "runner/platform/windows/wintun_adapter.h"

#include <objbase.h>

#include "runner/platform/windows/adapter_list.h"
#include "runner/platform/windows/win_text.h"

namespace korvanta::win {

namespace {

using WintunCreateAdapterCall = void* WINAPI(LPCWSTR name, LPCWSTR tunnelType, const GUID* requestedGuid);
using WintunOpenAdapterCall = void* WINAPI(LPCWSTR name);
using WintunCloseAdapterCall = void WINAPI(void* adapter);

// Wintun's codes (HRESULTs of Win32 errors) for an adapter that is there already and for
// one that cannot be found.
constexpr DWORD kAlreadyExists = 0x800700B7;
constexpr DWORD kNotFound = 0x80070490;

template <typename Function>
Function* Export(HMODULE library, const char* name) {
  // Null when the library has no such export. The detour through void* avoids a direct cast
  // between unrelated function types.
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// The name Windows shows for the adapter of `guidText`; empty when it is not listed.
std::string LookupFriendlyName(const std::string& guidText) {
  const QueryBuffer list = ReadAdapterList();
  return FriendlyNameOf(FirstAdapter(list), guidText);
}

}  // namespace

bool WintunAdapter::Fail(std::string error) {
  // The message is complete before Close runs, so the system calls in there cannot disturb the
  // error code it reports. Close leaves lastError_ alone.
  lastError_ = std::move(error);
  Close();
  return false;
}

bool WintunAdapter::Create(const std::filesystem::path& library, const std::string& name,
                           std::string* guidOut) {
  Close();
  if (library.empty()) return Fail("wintun.dll path is empty");
  if (name.empty()) return Fail("adapter name is empty");

  // LoadLibrary wants backslashes in a path.
  const std::filesystem::path file = std::filesystem::path(library).make_preferred();
  library_ = LoadLibraryW(file.c_str());
  if (library_ == nullptr) return Fail(FormatCodeError("LoadLibrary(wintun.dll) failed", GetLastError()));
  auto* create = Export<WintunCreateAdapterCall>(library_, "WintunCreateAdapter");
  auto* open = Export<WintunOpenAdapterCall>(library_, "WintunOpenAdapter");
  auto* close = Export<WintunCloseAdapterCall>(library_, "WintunCloseAdapter");
  // Checked up front, close included, so an adapter is never made without a way to close it.
  if (create == nullptr || open == nullptr || close == nullptr)
    return Fail("wintun.dll is missing required exports (WintunCreateAdapter/WintunOpenAdapter/WintunCloseAdapter)");

  GUID guid{};
  if (FAILED(IIDFromString(kAdapterGuid, &guid))) return Fail("failed to parse the fixed adapter GUID");

  const std::wstring wideName = Widen(name);
  void* handle = create(wideName.c_str(), kTunnelType, &guid);
  if (handle == nullptr) {
    // Read straight away, before another system call can replace it.
    const DWORD createCode = GetLastError();
    if (createCode != kAlreadyExists) return Fail(FormatCodeError("WintunCreateAdapter failed", createCode));
    // Tried only when the adapter exists already. Opening goes by name, so a leftover with this
    // GUID under another name is not found and ends in the kNotFound message below.
    handle = open(wideName.c_str());
    if (handle == nullptr) {
      const DWORD openCode = GetLastError();
      if (openCode == kNotFound)
        return Fail(FormatCodeError("adapter GUID already exists but the adapter could not be opened by name", openCode));
      return Fail(FormatCodeError("WintunOpenAdapter failed", openCode));
    }
  }

  // Set only once an adapter is there; after an earlier failure Close sees a null handle and just
  // unloads the library.
  handle_ = handle;
  name_ = name;
  guid_ = Narrow(kAdapterGuid);
  if (guidOut != nullptr) *guidOut = guid_;
  lastError_.clear();
  const std::string friendly = LookupFriendlyName(guid_);
  // The requested name stays when the adapter list does not show this GUID.
  if (!friendly.empty()) name_ = friendly;
  return true;
}

void WintunAdapter::Close() {
  if (handle_ != nullptr && library_ != nullptr) {
    // The closing function lives inside the library, so this has to happen before FreeLibrary. A
    // second Close finds both pointers null and does nothing to them.
    if (auto* close = Export<WintunCloseAdapterCall>(library_, "WintunCloseAdapter")) close(handle_);
  }
  handle_ = nullptr;
  if (library_ != nullptr) FreeLibrary(library_);
  library_ = nullptr;
  guid_.clear();
  name_.clear();
}

}  // namespace korvanta::win
