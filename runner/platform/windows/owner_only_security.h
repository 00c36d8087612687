#pragma once

// The security of the private folder and its files: owned by the user running this
// process, with a protected DACL (nothing inherited from above) that grants full control
// to that user and to SYSTEM.
//
// SYSTEM is kept because it is the operating system itself, as root is on Linux where an
// owner-only mode does not stop root either: it holds the privileges to take any file
// anyway, and denying it only breaks the system's own backup and malware scanning.
// Administrators get no entry; an elevated one must take ownership to read, which is
// audited.

#include <windows.h>

#include <optional>
#include <vector>

namespace korvanta::win {

class OwnerOnlySecurity {
 public:
  // Absent when the process token cannot be read (the Win32 error in `error`).
  static std::optional<OwnerOnlySecurity> ForCurrentUser(DWORD& error);

  // For CreateFileW / CreateDirectoryW; entries inherited by what is created inside a
  // folder when `forFolder`.
  SECURITY_ATTRIBUTES* attributes(bool forFolder);
  PACL dacl(bool forFolder);
  PSID user() { return user_.data(); }
  // The owner new objects get by default: the user, or the Administrators group for an
  // elevated administrator's token.
  PSID defaultOwner() { return defaultOwner_.data(); }

  OwnerOnlySecurity(OwnerOnlySecurity&&) = default;
  OwnerOnlySecurity& operator=(OwnerOnlySecurity&&) = default;

 private:
  OwnerOnlySecurity() = default;
  bool build(DWORD& error);

  std::vector<unsigned char> user_;
  std::vector<unsigned char> defaultOwner_;
  std::vector<unsigned char> system_;
  std::vector<unsigned char> fileAcl_;
  std::vector<unsigned char> folderAcl_;
  SECURITY_DESCRIPTOR fileDescriptor_{};
  SECURITY_DESCRIPTOR folderDescriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

// Whether `owner` is this user, by either of the SIDs above.
bool IsOwnedByCurrentUser(PSID owner, OwnerOnlySecurity& security);

}  // namespace korvanta::win
