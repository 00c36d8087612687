#pragma once
// The user's own proxy settings, as the real platform layer switches them, where a test
// may switch them: on Linux KDE's, in a configuration folder of the test's own that the
// environment points at; on Windows WinINet's registry values, and only under Wine, whose
// registry is its prefix's own (on Windows itself they would be the real user's).
#include <filesystem>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace korvanta::test_support {

#ifdef _WIN32

class ScratchDesktopProxy {
 public:
  explicit ScratchDesktopProxy(const std::filesystem::path&) {}

  // Why the settings cannot be switched by a test here; empty when they can.
  std::string unusableReason() const {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const bool underWine = ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
    return underWine ? std::string()
                     : "the proxy settings here are the real user's registry values, which a "
                       "test must not switch; they are switched under Wine only";
  }

  // What the settings say now, to look for a port in: the proxy server while the proxy
  // is on, "" while it is off.
  std::string settingsText() const {
    constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    DWORD enabled = 0;
    DWORD size = sizeof enabled;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enabled,
                     &size) != ERROR_SUCCESS ||
        enabled == 0)
      return {};
    wchar_t value[1024] = {};
    size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, L"ProxyServer", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
      return {};
    // The value is ASCII host:port text; anything else shows as '?'.
    std::string text;
    for (const wchar_t* c = value; *c != L'\0'; ++c) text += *c < 0x80 ? static_cast<char>(*c) : '?';
    return text;
  }
};

#else

class ScratchDesktopProxy {
 public:
  explicit ScratchDesktopProxy(const std::filesystem::path& folder) : config_(folder / "config") {
    env_.set("XDG_CURRENT_DESKTOP", "KDE");
    env_.set("XDG_CONFIG_HOME", config_.string());
  }

  std::string unusableReason() const { return {}; }

  // What the settings say now, to look for a port in: KDE's proxy configuration file,
  // "" when there is none.
  std::string settingsText() const { return readFile(config_ / "kioslaverc"); }

 private:
  test::ScopedEnv env_;
  std::filesystem::path config_;
};

#endif

}  // namespace korvanta::test_support
