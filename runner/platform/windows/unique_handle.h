#pragma once

// A kernel handle closed when its owner goes away. Win32 reports failure with either null
// or INVALID_HANDLE_VALUE depending on the call; AdoptHandle turns both into an empty owner.

#include <windows.h>

#include <memory>

namespace korvanta::win {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

inline UniqueHandle AdoptHandle(HANDLE handle) {
  return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

}  // namespace korvanta::win
