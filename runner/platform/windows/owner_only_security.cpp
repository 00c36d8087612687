/*
 * Builds the security descriptors for files and folders that belong to the current user, starting
 * from the process token. The order in build matters: the SIDs are copied first, the ACLs are made
 * from them, and the descriptors are then pointed at the owner SID and the ACLs. Those are
 * pointers into the object's own vectors, so the object must outlive every use of what attributes
 * and dacl return. A failed step stores its Win32 code and ForCurrentUser then returns no object.
 */
#include "runner/platform/windows/owner_only_security.h"

#include <memory>

#include "runner/platform/windows/unique_handle.h"

namespace korvanta::win {

namespace {

// A token information class read into a buffer of the size the system asks for.
bool tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, std::vector<unsigned char>& out,
                      DWORD& error) {
  DWORD size = 0;
  // This call is meant to fail: with no buffer it only reports the size needed. A size still at 0
  // is the real failure.
  GetTokenInformation(token, kind, nullptr, 0, &size);
  if (size == 0) {
    error = GetLastError();
    return false;
  }
  out.resize(size);
  if (!GetTokenInformation(token, kind, out.data(), size, &size)) {
    error = GetLastError();
    return false;
  }
  return true;
}

// The SIDs in token information point into the query's buffer, which build reuses, so each is
// copied out before the next query. `sid` must be valid.
std::vector<unsigned char> copySid(PSID sid) {
  const DWORD length = GetLengthSid(sid);
  std::vector<unsigned char> copy(length);
  CopySid(length, copy.data(), sid);
  return copy;
}

bool buildAcl(std::vector<unsigned char>& acl, PSID user, PSID system, DWORD inheritance,
              DWORD& error) {
  // An ACE's last DWORD, SidStart, is already the start of its SID, so it is subtracted once per
  // entry. With a 28-byte user SID and the 12-byte SYSTEM SID this gives 8 + 2 * 8 + 28 + 12 = 64
  // bytes.
  const DWORD size = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) +
                     GetLengthSid(user) + GetLengthSid(system);
  acl.assign(size, 0);
  auto* list = reinterpret_cast<PACL>(acl.data());
  if (!InitializeAcl(list, size, ACL_REVISION) ||
      !AddAccessAllowedAceEx(list, ACL_REVISION, inheritance, FILE_ALL_ACCESS, user) ||
      !AddAccessAllowedAceEx(list, ACL_REVISION, inheritance, FILE_ALL_ACCESS, system)) {
    error = GetLastError();
    return false;
  }
  return true;
}

// The descriptor stores the `owner` and `dacl` pointers without copying what they point to, so
// both must stay in place as long as it is used.
bool buildDescriptor(SECURITY_DESCRIPTOR& descriptor, PSID owner, PACL dacl, DWORD& error) {
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&descriptor, owner, FALSE) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE) ||
      // Protected: the folder's inheritable entries must not widen it again.
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    error = GetLastError();
    return false;
  }
  return true;
}

}  // namespace

std::optional<OwnerOnlySecurity> OwnerOnlySecurity::ForCurrentUser(DWORD& error) {
  OwnerOnlySecurity security;
  if (!security.build(error)) return std::nullopt;
  return security;
}

bool OwnerOnlySecurity::build(DWORD& error) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) {
    error = GetLastError();
    return false;
  }
  const UniqueHandle token(raw);
  std::vector<unsigned char> buffer;
  if (!tokenInformation(raw, TokenUser, buffer, error)) return false;
  user_ = copySid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
  if (!tokenInformation(raw, TokenOwner, buffer, error)) return false;
  defaultOwner_ = copySid(reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner);

  // Goes in as the buffer's capacity and comes back as the SID's true length, to which the vector
  // is then cut.
  DWORD systemSize = SECURITY_MAX_SID_SIZE;
  system_.resize(systemSize);
  if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system_.data(), &systemSize)) {
    error = GetLastError();
    return false;
  }
  system_.resize(systemSize);

  // The ACLs come before the descriptors because buildAcl may reallocate the vectors whose
  // addresses dacl hands out.
  return buildAcl(fileAcl_, user(), system_.data(), 0, error) &&
         buildAcl(folderAcl_, user(), system_.data(), OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                  error) &&
         buildDescriptor(fileDescriptor_, user(), dacl(false), error) &&
         buildDescriptor(folderDescriptor_, user(), dacl(true), error);
}

PACL OwnerOnlySecurity::dacl(bool forFolder) {
  return reinterpret_cast<PACL>(forFolder ? folderAcl_.data() : fileAcl_.data());
}

// Both kinds share one structure, so a later call with the other kind changes what an earlier
// pointer describes.
SECURITY_ATTRIBUTES* OwnerOnlySecurity::attributes(bool forFolder) {
  // The descriptors point into this object's own buffers; vectors keep their storage when
  // moved, so a moved object stays valid.
  attributes_ = {sizeof(SECURITY_ATTRIBUTES), forFolder ? &folderDescriptor_ : &fileDescriptor_, FALSE};
  return &attributes_;
}

bool IsOwnedByCurrentUser(PSID owner, OwnerOnlySecurity& security) {
  // EqualSid needs valid SIDs, hence the two checks before it; a null or malformed owner counts as
  // someone else's.
  return owner != nullptr && IsValidSid(owner) &&
         (EqualSid(owner, security.user()) || EqualSid(owner, security.defaultOwner()));
}

}  // namespace korvanta::win
