/*
 * Registers the running program as an auto-start Windows service, and stops and removes that
 * service again. Both functions open the service control manager, create or open the service under
 * kHelperServiceName and act on it; a failure of one of these steps turns GetLastError into
 * `error` and returns false. The handles close themselves on each return, the service before the
 * manager, because locals are destroyed in reverse order.
 */
#include "runner/helper/windows/service_control.h"

#include <windows.h>

#include <vector>

#include "runner/platform/windows/win_text.h"

namespace korvanta {

namespace {

// Owns one SC_HANDLE. Copying is deleted because two owners would close the same handle twice.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ServiceHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  SC_HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

std::wstring ThisProgram() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    // A return equal to the buffer size means the path was cut off, so the loop doubles the buffer
    // and asks again: 260 characters, then 520, then 1040.
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

bool InstallHelperService(const std::wstring& arguments, std::string& error) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (!manager) {
    error = win::FormatCodeError("cannot open the service control manager", GetLastError());
    return false;
  }
  // Quoted, so a path with spaces cannot be read as a shorter program plus arguments.
  std::wstring command = L"\"" + ThisProgram() + L"\"";
  if (!arguments.empty()) command += L" " + arguments;
  ServiceHandle service(CreateServiceW(
      manager.get(), kHelperServiceName, L"Korvanta helper", SERVICE_ALL_ACCESS,
      SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command.c_str(),
      nullptr, nullptr, nullptr, nullptr /* LocalSystem */, nullptr));
  if (!service) {
    error = win::FormatCodeError("cannot register the Korvanta helper service", GetLastError());
    return false;
  }
  SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(
      L"Runs Korvanta's VPN connections (tunnel adapter, routes, DNS and proxy cores) for the "
      L"Korvanta window and korvanta-cli.")};
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
  // A failed start leaves the registration in place, so UninstallHelperService can still remove
  // it.
  if (!StartServiceW(service.get(), 0, nullptr)) {
    error = win::FormatCodeError("registered, but the service did not start", GetLastError());
    return false;
  }
  return true;
}

bool UninstallHelperService(std::string& error) {
  ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) {
    error = win::FormatCodeError("cannot open the service control manager", GetLastError());
    return false;
  }
  ServiceHandle service(
      OpenServiceW(manager.get(), kHelperServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) {
    error = win::FormatCodeError("the Korvanta helper service is not registered", GetLastError());
    return false;
  }
  SERVICE_STATUS status{};
  // The control call fails for a service that is not running, and removal then goes ahead without
  // a wait. Otherwise up to 100 polls of 100 ms give it about 10 seconds.
  if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    // The helper ends its connection before it stops; give it the time that takes.
    for (int i = 0; i < 100 && status.dwCurrentState != SERVICE_STOPPED; ++i) {
      Sleep(100);
      if (!QueryServiceStatus(service.get(), &status)) break;
    }
  }
  // Windows marks the service for deletion here; the entry goes once the service has stopped and
  // the open handles to it are closed.
  if (!DeleteService(service.get())) {
    error = win::FormatCodeError("cannot remove the Korvanta helper service", GetLastError());
    return false;
  }
  return true;
}

}  // namespace korvanta
