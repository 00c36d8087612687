#include "runner/platform/device_name.h"

#include <windows.h>

#include "runner/platform/windows/win_text.h"

namespace korvanta {

bool SameDeviceName(std::string_view a, std::string_view b) {
  // Adapter names compare as the system compares them: ignoring case, by code unit,
  // whatever the user's language ("I" and "i" match in Turkish too).
  const std::wstring first = win::Widen(a);
  const std::wstring second = win::Widen(b);
  return CompareStringOrdinal(first.data(), static_cast<int>(first.size()), second.data(),
                              static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace korvanta
