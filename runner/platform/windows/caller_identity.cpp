#include "runner/platform/windows/caller_identity.h"

#include <sddl.h>

#include <string>
#include <vector>

#include "runner/platform/windows/win_text.h"

namespace korvanta {

namespace win {

namespace {

struct TokenHandle {
  HANDLE handle = nullptr;
  ~TokenHandle() {
    if (handle != nullptr) CloseHandle(handle);
  }
};

bool MemberOf(HANDLE identificationToken, WELL_KNOWN_SID_TYPE type) {
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof sid;
  if (!CreateWellKnownSid(type, nullptr, sid, &size)) return false;
  BOOL member = FALSE;
  return CheckTokenMembership(identificationToken, sid, &member) && member;
}

std::optional<std::filesystem::path> ImagePath(HANDLE process) {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (buffer.size() <= 32768) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
      return std::filesystem::path(std::wstring(buffer.data(), size));
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  return std::nullopt;
}

}  // namespace

std::optional<PeerIdentity> IdentifyProcess(DWORD pid) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return std::nullopt;
  PeerIdentity peer;
  peer.pid = pid;
  const std::optional<std::filesystem::path> image = ImagePath(process);
  TokenHandle token;
  const bool opened = OpenProcessToken(process, TOKEN_QUERY | TOKEN_DUPLICATE, &token.handle);
  CloseHandle(process);
  if (!image || !opened) return std::nullopt;
  peer.executable = *image;

  std::vector<BYTE> user(SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER));
  DWORD size = 0;
  if (!GetTokenInformation(token.handle, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size))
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
  TokenHandle identification;
  if (DuplicateToken(token.handle, SecurityIdentification, &identification.handle)) {
    peer.administrator = MemberOf(identification.handle, WinBuiltinAdministratorsSid);
    peer.interactive = MemberOf(identification.handle, WinInteractiveSid);
  }
  return peer;
}

}  // namespace win

namespace {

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
  if (!peer.system && !peer.administrator && !peer.interactive) {
    verdict.reason = "neither an administrator nor logged on at this machine";
    verdict.refusal = "permission denied: user " + peer.account +
                      " is neither an administrator nor logged on at this machine";
    return verdict;
  }
  if (!policy.programFolder.empty() && !SameFolder(peer.executable.parent_path(), policy.programFolder)) {
    verdict.reason = "runs " + peer.executable.string() + ", not one of Korvanta's programs";
    verdict.refusal = "permission denied: " + program + " is not one of Korvanta's programs";
    return verdict;
  }
  verdict.admitted = true;
  return verdict;
}

}  // namespace korvanta
