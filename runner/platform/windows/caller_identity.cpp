/*
 * Turns a pid into a PeerIdentity and judges such an identity against a CallerPolicy.
 * IdentifyProcess gathers the executable path, the user's SID and the group memberships from the
 * running process and its token. CheckCaller then decides from those fields alone, first by user
 * and then by program folder.
 */
#include "runner/platform/windows/caller_identity.h"

#include <sddl.h>

#include <string>
#include <vector>

#include "runner/platform/windows/process_launcher.h"
#include "runner/platform/windows/unique_handle.h"
#include "runner/platform/windows/win_text.h"

namespace korvanta {

namespace win {

namespace {

// A failed call counts as not being a member, so an error here never grants a group.
bool MemberOf(HANDLE identificationToken, WELL_KNOWN_SID_TYPE type) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  if (!CreateWellKnownSid(type, nullptr, sid, &size)) return false;
  BOOL member = FALSE;
  return CheckTokenMembership(identificationToken, sid, &member) && member;
}

}  // namespace

std::optional<PeerIdentity> IdentifyProcess(DWORD pid) {
  const std::optional<ProcessIdentity> running = IdentifyWindowsProcess(static_cast<int>(pid));
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  HANDLE rawToken = nullptr;
  // TOKEN_QUERY is for reading the user, TOKEN_DUPLICATE for the DuplicateToken call further down.
  if (!running || !process || !OpenProcessToken(process.get(), TOKEN_QUERY | TOKEN_DUPLICATE, &rawToken))
    return std::nullopt;
  const UniqueHandle token(rawToken);
  PeerIdentity peer;
  peer.pid = pid;
  peer.executable = std::filesystem::path(Widen(running->executable));

  // The SID is stored behind the TOKEN_USER that points to it, so room for both at their largest
  // spares a first call for the size. userSid points into this buffer.
  std::vector<BYTE> user(SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER));
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenUser, user.data(), static_cast<DWORD>(user.size()), &size))
    return std::nullopt;
  const PSID userSid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  wchar_t* sidText = nullptr;
  if (ConvertSidToStringSidW(userSid, &sidText)) {
    peer.account = Narrow(sidText);
    LocalFree(sidText);
  }
  peer.system = IsWellKnownSid(userSid, WinLocalSystemSid) != FALSE;
  // Group membership is asked of an identification copy of the token, as
  // CheckTokenMembership wants; a group that is only "deny" in a filtered (non-elevated)
  // token does not count.
  HANDLE rawIdentification = nullptr;
  // If the copy fails, both flags stay false and CheckCaller can admit the caller only as
  // LocalSystem.
  if (DuplicateToken(token.get(), SecurityIdentification, &rawIdentification)) {
    const UniqueHandle identification(rawIdentification);
    peer.administrator = MemberOf(identification.get(), WinBuiltinAdministratorsSid);
    peer.interactive = MemberOf(identification.get(), WinInteractiveSid);
  }
  return peer;
}

}  // namespace win

namespace {

// Compares text without looking at the disk: case is ignored and "." parts are folded, so
// C:\Apps\.\Korvanta equals c:\apps\korvanta. Links are not resolved, and a trailing separator
// makes a difference.
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::wstring left = a.lexically_normal().wstring();
  const std::wstring right = b.lexically_normal().wstring();
  return CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                              static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

CallerVerdict CheckCaller(const PeerIdentity& peer, const CallerPolicy& policy) {
  CallerVerdict verdict;
  const std::string program = peer.executable.filename().string();
  verdict.who = "pid " + std::to_string(peer.pid) + " (" + (program.empty() ? "?" : program) + ", " +
                (peer.account.empty() ? "unknown user" : peer.account) + ")";
  // One of the three flags is enough.
  if (!peer.system && !peer.administrator && !peer.interactive) {
    verdict.reason = "neither an administrator nor logged on at this machine";
    verdict.refusal = "permission denied: user " + peer.account +
                      " is neither an administrator nor logged on at this machine";
    return verdict;
  }
  // Applies to LocalSystem and administrators too. The program must sit directly in the folder:
  // with C:\Apps\Korvanta, a program in C:\Apps\Korvanta\tools is refused.
  if (!policy.programFolder.empty() && !SameFolder(peer.executable.parent_path(), policy.programFolder)) {
    verdict.reason = "runs " + peer.executable.string() + ", not one of Korvanta's programs";
    verdict.refusal = "permission denied: " + program + " is not one of Korvanta's programs";
    return verdict;
  }
  verdict.admitted = true;
  return verdict;
}

}  // namespace korvanta
