#include "app/base/storage/private_file.h"

#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace korvanta::app::private_file {
namespace {

namespace fs = std::filesystem;

std::string systemText(const std::string& what, DWORD code) {
  return what + ": " + std::system_category().message(static_cast<int>(code));
}

struct HandleCloser {
  void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user's SID as text ("S-1-5-21-…"), read from this process's token.
std::wstring currentUserSid() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw))
    throw std::runtime_error(systemText("cannot read this process's user", ::GetLastError()));
  const Handle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[size > 0 ? size : 1]);
  if (size == 0 || !::GetTokenInformation(raw, TokenUser, buffer.get(), size, &size))
    throw std::runtime_error(systemText("cannot read this process's user", ::GetLastError()));
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text))
    throw std::runtime_error(systemText("cannot read this process's user", ::GetLastError()));
  const std::wstring sid(text);
  ::LocalFree(text);
  return sid;
}

// Full control for the user and for SYSTEM, nothing inherited from the folder above
// (a protected DACL), as mode 0600/0700 is on Linux. The roaming profile folder is private
// to the user already, but KORVANTA_HOME may point anywhere, and the store holds the
// session. SYSTEM stays, as root does on Linux: it can take any file anyway, and shutting
// it out only breaks the system's own backup and malware scanning.
class OwnerOnlySecurity {
 public:
  explicit OwnerOnlySecurity(bool forFolder) {
    const std::wstring sid = currentUserSid();
    // Folders pass both entries on to what is created inside them.
    const std::wstring flags = forFolder ? L"OICI" : L"";
    const std::wstring sddl = L"D:P(A;" + flags + L";FA;;;" + sid + L")(A;" + flags + L";FA;;;SY)";
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                 &descriptor_, nullptr))
      throw std::runtime_error(systemText("cannot build an owner-only security descriptor",
                                          ::GetLastError()));
    attributes_ = {sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
  }
  ~OwnerOnlySecurity() { ::LocalFree(descriptor_); }
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// Narrow text here is UTF-8 (as path::string() gives it on this system), while a path
// made from a plain std::string would take each byte for a character of its own.
fs::path pathFromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

// A new file that nobody else has open: CREATE_NEW refuses a name that exists, so a
// planted file or link is never written through.
Handle createTemporary(const fs::path& dir, const std::string& prefix, fs::path& name) {
  OwnerOnlySecurity security(false);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = dir / pathFromUtf8(prefix + std::to_string(random()));
    const HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, security.attributes(),
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return Handle(handle);
    const DWORD code = ::GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
      throw std::runtime_error(systemText("cannot create a file in " + dir.string(), code));
  }
  throw std::runtime_error("cannot create a file in " + dir.string() + ": every name is taken");
}

void writeAll(HANDLE handle, std::string_view bytes, const fs::path& target) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr))
      throw std::runtime_error(systemText("cannot write " + target.string(), ::GetLastError()));
    bytes.remove_prefix(written);
  }
}

// MoveFileExW over a file that a reader has open without FILE_SHARE_DELETE fails; such
// reads are short, so a few quick tries ride them out before the store's own slower retry.
bool moveOver(const fs::path& from, const fs::path& to, DWORD& code) {
  for (int attempt = 0;; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    code = ::GetLastError();
    if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt == 10)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

void ensureFolder(const fs::path& dir) {
  if (dir.empty()) return;
  const DWORD attributes = ::GetFileAttributesW(dir.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      throw std::runtime_error(dir.string() + " is not a folder");
    return;
  }
  if (const fs::path parent = dir.parent_path(); parent != dir) ensureFolder(parent);
  OwnerOnlySecurity security(true);
  if (!::CreateDirectoryW(dir.c_str(), security.attributes())) {
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS)
      throw std::runtime_error(systemText("cannot create " + dir.string(), code));
  }
}

void replace(const fs::path& file, std::string_view bytes, const std::string& temporaryPrefix) {
  const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  ensureFolder(file.parent_path());

  fs::path tmp;
  Handle handle = createTemporary(dir, temporaryPrefix, tmp);
  // Everything up to the move only touches the temporary file; any failure removes it.
  const auto fail = [&](const std::string& message) {
    handle.reset();
    ::DeleteFileW(tmp.c_str());
    throw std::runtime_error(message);
  };
  try {
    writeAll(handle.get(), bytes, tmp);
  } catch (const std::exception& e) {
    fail(e.what());
  }
  if (!::FlushFileBuffers(handle.get()))
    fail(systemText("cannot sync " + tmp.string(), ::GetLastError()));
  if (!::CloseHandle(handle.release()))
    fail(systemText("cannot close " + tmp.string(), ::GetLastError()));
  // Write-through: the move is on the disk when the call returns, as the folder sync
  // makes it on Linux.
  DWORD code = 0;
  if (!moveOver(tmp, file, code)) fail(systemText("cannot replace " + file.string(), code));
}

std::optional<std::string> read(const fs::path& file) {
  // Every sharing mode, so a reader never stops the writer's move over the file.
  const HANDLE raw = ::CreateFileW(file.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (raw == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw std::runtime_error(systemText("cannot open", code));
  }
  const Handle handle(raw);
  std::string text;
  LARGE_INTEGER size{};
  if (::GetFileSizeEx(raw, &size) && size.QuadPart > 0)
    text.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[1 << 16];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(raw, buffer, sizeof buffer, &n, nullptr))
      throw std::runtime_error(systemText("cannot read", ::GetLastError()));
    if (n == 0) break;
    text.append(buffer, n);
  }
  return text;
}

}  // namespace korvanta::app::private_file
