// A stand-in for wintun.dll with the three calls the adapter code uses. The test steers it
// and reads what it saw through the process's environment, which it shares with the DLL:
//   FAKE_WINTUN_CREATE_ERROR  code WintunCreateAdapter fails with (unset: it succeeds)
//   FAKE_WINTUN_OPEN_ERROR    code WintunOpenAdapter fails with (unset: it succeeds)
//   FAKE_WINTUN_CREATED       "name|tunnel type|GUID" of the last create call
//   FAKE_WINTUN_OPENED        name of the last open call
//   FAKE_WINTUN_CLOSED        how many adapters were closed
// Built a second time with KORVANTA_FAKE_WINTUN_WITHOUT_OPEN, lacking WintunOpenAdapter.

#include <windows.h>
#include <objbase.h>

#include <cwchar>
#include <string>

namespace {

int adapter;  // what the handles point at

bool ReadCode(const wchar_t* variable, DWORD* code) {
  wchar_t text[32];
  const DWORD length = GetEnvironmentVariableW(variable, text, 32);
  if (length == 0 || length >= 32) return false;
  *code = static_cast<DWORD>(std::wcstoul(text, nullptr, 0));
  return true;
}

}  // namespace

extern "C" __declspec(dllexport) void* WINAPI WintunCreateAdapter(const wchar_t* name, const wchar_t* tunnelType,
                                                                  const GUID* requestedGuid) {
  wchar_t guid[64] = L"";
  if (requestedGuid != nullptr) StringFromGUID2(*requestedGuid, guid, 64);
  const std::wstring seen = std::wstring(name) + L"|" + tunnelType + L"|" + guid;
  SetEnvironmentVariableW(L"FAKE_WINTUN_CREATED", seen.c_str());
  DWORD code = 0;
  if (ReadCode(L"FAKE_WINTUN_CREATE_ERROR", &code)) {
    SetLastError(code);
    return nullptr;
  }
  return &adapter;
}

#ifndef KORVANTA_FAKE_WINTUN_WITHOUT_OPEN
extern "C" __declspec(dllexport) void* WINAPI WintunOpenAdapter(const wchar_t* name) {
  SetEnvironmentVariableW(L"FAKE_WINTUN_OPENED", name);
  DWORD code = 0;
  if (ReadCode(L"FAKE_WINTUN_OPEN_ERROR", &code)) {
    SetLastError(code);
    return nullptr;
  }
  return &adapter;
}
#endif

extern "C" __declspec(dllexport) void WINAPI WintunCloseAdapter(void* handle) {
  if (handle != &adapter) return;
  DWORD closed = 0;
  ReadCode(L"FAKE_WINTUN_CLOSED", &closed);
  SetEnvironmentVariableW(L"FAKE_WINTUN_CLOSED", std::to_wstring(closed + 1).c_str());
}
