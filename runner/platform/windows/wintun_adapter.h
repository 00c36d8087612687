#pragma once

// One Wintun adapter, made through wintun.dll. Every adapter this program makes carries
// the same GUID, so an adapter left behind by an earlier run is found again and opened
// instead of a second one appearing. Wintun removes the adapter when its handle closes.

#include <windows.h>

#include <filesystem>
#include <string>

namespace korvanta::win {

class WintunAdapter {
 public:
  static constexpr const wchar_t* kAdapterGuid = L"{F1A5B10C-9D2E-4A3B-8C7D-1E2F3A4B5C6D}";
  static constexpr const wchar_t* kTunnelType = L"Wintun";

  WintunAdapter() = default;
  ~WintunAdapter() { Close(); }
  WintunAdapter(const WintunAdapter&) = delete;
  WintunAdapter& operator=(const WintunAdapter&) = delete;
  WintunAdapter(WintunAdapter&&) = delete;
  WintunAdapter& operator=(WintunAdapter&&) = delete;

  // Loads `library` and makes (or opens) the adapter `name`. On success `guidOut`, when
  // given, receives the adapter's GUID text, and name() is the name Windows shows for it.
  // On failure everything is let go again and lastError() says why.
  bool Create(const std::filesystem::path& library, const std::string& name, std::string* guidOut);
  // Closes the adapter and unloads the library; lastError() stays.
  void Close();

  const std::string& name() const { return name_; }
  const std::string& guid() const { return guid_; }
  const std::string& lastError() const { return lastError_; }

 private:
  bool Fail(std::string error);

  HMODULE library_ = nullptr;
  void* handle_ = nullptr;
  std::string name_;
  std::string guid_;
  std::string lastError_;
};

}  // namespace korvanta::win
