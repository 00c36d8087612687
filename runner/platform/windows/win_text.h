#pragma once

// Text at the Win32 boundary: the host speaks UTF-8, Win32's W calls speak UTF-16, and
// failures carry the system's own wording for their code.

#include <windows.h>

#include <string>
#include <string_view>

#include "runner/platform/sys_status.h"

namespace korvanta::win {

// Invalid sequences become U+FFFD rather than ending the text.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The system's text for `code` (FormatMessageW from the system table, inserts ignored,
// language neutral), without trailing CR, LF and blanks; "error <code>" when the system has
// none.
std::string SystemErrorText(DWORD code);

// text + " (code " + code + "): " + the system's text, the code in unsigned decimal.
std::string FormatCodeError(std::string_view text, DWORD code);

// A failure the host's portable code can act on: `errnoEquivalent` is the errno value the
// interface documents for this kind of failure (EEXIST, ENOENT, EACCES, …), and the message
// keeps the Windows code and text.
SysStatus Failure(int errnoEquivalent, DWORD code);

// The errno value that stands for a common Win32 error (EIO when none fits better).
int ErrnoFor(DWORD code);

// Failure(ErrnoFor(code), code).
SysStatus FromWin32(DWORD code);

}  // namespace korvanta::win
