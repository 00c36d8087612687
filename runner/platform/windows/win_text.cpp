/*
 * Converts text between UTF-8 and UTF-16 and turns Win32 error codes into readable messages and
 * errno values. Both converters call the system twice, first to measure and then to fill. A
 * failure runs from FromWin32 through ErrnoFor and Failure to FormatCodeError, which appends the
 * text SystemErrorText finds. No state is kept between calls.
 */
#include "runner/platform/windows/win_text.h"

#include <cerrno>
#include <cstdio>

namespace korvanta::win {

std::wstring Widen(std::string_view utf8) {
  // The conversion call rejects a length of 0, so empty text has to return before it.
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                       nullptr, 0);
  // The length was passed explicitly, so size counts no terminator: the two UTF-8 bytes C3 A9 give
  // size 1.
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(),
                      size, nullptr, nullptr);
  return narrow;
}

std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast of a pointer to a pointer.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer),
      0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  // The text has been copied by now; the system's buffer must go back through LocalFree.
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'\t'))
    text.pop_back();
  // Tested after trimming, so a message of nothing but blanks also gets the fallback.
  if (text.empty()) {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "error %lu", static_cast<unsigned long>(code));
    return fallback;
  }
  return Narrow(text);
}

std::string FormatCodeError(std::string_view text, DWORD code) {
  return std::string(text) + " (code " + std::to_string(static_cast<unsigned long>(code)) +
         "): " + SystemErrorText(code);
}

SysStatus Failure(int errnoEquivalent, DWORD code) {
  return SysStatus::failure(errnoEquivalent, FormatCodeError("Windows error", code));
}

int ErrnoFor(DWORD code) {
  // The cases are plain Win32 codes: 5 (ERROR_ACCESS_DENIED) gives EACCES, while its HRESULT form
  // 0x80070005 falls through to EIO.
  switch (code) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_OBJECT_ALREADY_EXISTS: return EEXIST;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return EBUSY;
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return ENOSYS;
    case ERROR_TIMEOUT:
    case WAIT_TIMEOUT: return ETIMEDOUT;
    case ERROR_DEV_NOT_EXIST: return ENODEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    default: return EIO;
  }
}

SysStatus FromWin32(DWORD code) { return Failure(ErrnoFor(code), code); }

}  // namespace korvanta::win
