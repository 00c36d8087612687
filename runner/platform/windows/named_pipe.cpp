// The helper's socket on Windows: a local named pipe. Every handle is overlapped so that a
// read, a write and a shutdown may come from different threads at once; a shutdown event
// wakes whatever waits.
#include <windows.h>
#include <sddl.h>

#include <algorithm>
#include <cerrno>

#include "runner/platform/local_socket.h"
#include "runner/platform/windows/caller_identity.h"
#include "runner/platform/windows/unique_handle.h"
#include "runner/platform/windows/win_text.h"

namespace korvanta {

namespace {

constexpr DWORD kPipeBuffer = 64 * 1024;
// LocalSystem, administrators, the pipe's creator and interactive users; nobody from the
// network (PIPE_REJECT_REMOTE_CLIENTS as well).
constexpr const wchar_t* kPipeSecurity = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;OW)(A;;GRGW;;;IU)";

using win::AdoptHandle;
using win::UniqueHandle;

UniqueHandle NewEvent(bool manualReset) { return UniqueHandle(CreateEventW(nullptr, manualReset, FALSE, nullptr)); }

// Waits for one overlapped call on `pipe`; false when `stop` fired first (the call is then
// cancelled and finished before returning) or the call failed.
bool FinishOverlapped(HANDLE pipe, OVERLAPPED& overlapped, HANDLE stop, DWORD& transferred) {
  const HANDLE waits[2] = {overlapped.hEvent, stop};
  const DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  if (which != WAIT_OBJECT_0) {
    CancelIoEx(pipe, &overlapped);
    GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
    return false;
  }
  return GetOverlappedResult(pipe, &overlapped, &transferred, FALSE) != FALSE;
}

class PipeConnection final : public LocalSocketConnection {
 public:
  PipeConnection(HANDLE pipe, bool serverEnd)
      : pipe_(AdoptHandle(pipe)), serverEnd_(serverEnd), stop_(NewEvent(true)), readDone_(NewEvent(true)),
        writeDone_(NewEvent(true)) {}
  // Closing the handle, not DisconnectNamedPipe, which would throw away what the peer has
  // not read yet (a refused caller's answer, say).
  ~PipeConnection() override { shutdown(); }

  std::size_t read(std::uint8_t* buffer, std::size_t size) override {
    if (WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = readDone_.get();
    ResetEvent(readDone_.get());
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, kPipeBuffer));
    DWORD got = 0;
    if (!ReadFile(pipe_.get(), buffer, want, &got, &overlapped)) {
      if (GetLastError() != ERROR_IO_PENDING) return 0;
      if (!FinishOverlapped(pipe_.get(), overlapped, stop_.get(), got)) return 0;
    } else if (!GetOverlappedResult(pipe_.get(), &overlapped, &got, FALSE)) {
      return 0;
    }
    return got;
  }

  bool write(std::span<const std::uint8_t> bytes) override {
    while (!bytes.empty()) {
      if (WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return false;
      OVERLAPPED overlapped{};
      overlapped.hEvent = writeDone_.get();
      ResetEvent(writeDone_.get());
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kPipeBuffer));
      DWORD sent = 0;
      if (!WriteFile(pipe_.get(), bytes.data(), chunk, &sent, &overlapped)) {
        if (GetLastError() != ERROR_IO_PENDING) return false;
        if (!FinishOverlapped(pipe_.get(), overlapped, stop_.get(), sent)) return false;
      } else if (!GetOverlappedResult(pipe_.get(), &overlapped, &sent, FALSE)) {
        return false;
      }
      if (sent == 0) return false;
      bytes = bytes.subspan(sent);
    }
    return true;
  }

  void shutdown() override {
    SetEvent(stop_.get());
    CancelIoEx(pipe_.get(), nullptr);
  }

  std::optional<PeerIdentity> peer() const override {
    ULONG pid = 0;
    if (!serverEnd_ || !GetNamedPipeClientProcessId(pipe_.get(), &pid)) return std::nullopt;
    return win::IdentifyProcess(pid);
  }

 private:
  UniqueHandle pipe_;
  const bool serverEnd_;
  UniqueHandle stop_;
  UniqueHandle readDone_;
  UniqueHandle writeDone_;
};

bool ServerIsPrivileged(HANDLE pipe) {
  ULONG pid = 0;
  if (!GetNamedPipeServerProcessId(pipe, &pid)) return false;
  const std::optional<PeerIdentity> server = win::IdentifyProcess(pid);
  return server && (server->system || server->administrator);
}

class PipeListener final : public LocalSocketListener {
 public:
  PipeListener(std::wstring name, SECURITY_ATTRIBUTES security, HLOCAL descriptor, HANDLE first)
      : name_(std::move(name)), security_(security), descriptor_(descriptor), pending_(AdoptHandle(first)),
        stop_(NewEvent(true)), connected_(NewEvent(true)) {}
  ~PipeListener() override {
    shutdown();
    LocalFree(descriptor_);
  }

  std::unique_ptr<LocalSocketConnection> accept(SysStatus& error) override {
    while (true) {
      if (WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return nullptr;
      if (!pending_) {
        pending_ = AdoptHandle(CreateInstance(name_, &security_, false));
        if (!pending_) {
          error = win::FromWin32(GetLastError());
          return nullptr;
        }
      }
      OVERLAPPED overlapped{};
      overlapped.hEvent = connected_.get();
      ResetEvent(connected_.get());
      bool connected = ConnectNamedPipe(pending_.get(), &overlapped) != FALSE;
      if (!connected) {
        const DWORD code = GetLastError();
        if (code == ERROR_PIPE_CONNECTED) {
          connected = true;
        } else if (code == ERROR_IO_PENDING) {
          DWORD ignored = 0;
          connected = FinishOverlapped(pending_.get(), overlapped, stop_.get(), ignored);
          if (!connected && WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return nullptr;
        } else if (code != ERROR_NO_DATA) {  // ERROR_NO_DATA: the caller left already
          error = win::FromWin32(code);
          return nullptr;
        }
      }
      if (!connected) {
        pending_.reset();  // a caller that came and went: a fresh instance for the next
        continue;
      }
      return std::make_unique<PipeConnection>(pending_.release(), true);
    }
  }

  void shutdown() override {
    SetEvent(stop_.get());
    if (pending_) CancelIoEx(pending_.get(), nullptr);
  }

  static HANDLE CreateInstance(const std::wstring& name, SECURITY_ATTRIBUTES* security, bool first) {
    // The first instance must be ours alone: another process holding the name already
    // (squatting it to read the clients' requests) makes the listen fail instead.
    const DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED |
                           (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    const DWORD pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    return CreateNamedPipeW(name.c_str(), openMode, pipeMode, PIPE_UNLIMITED_INSTANCES, kPipeBuffer,
                            kPipeBuffer, 0, security);
  }

 private:
  const std::wstring name_;
  SECURITY_ATTRIBUTES security_;
  HLOCAL descriptor_;
  UniqueHandle pending_;
  UniqueHandle stop_;
  UniqueHandle connected_;
};

}  // namespace

std::unique_ptr<LocalSocketListener> ListenLocalSocket(const LocalSocketOptions& options,
                                                       SysStatus& error) {
  const std::wstring name = win::Widen(options.path);
  if (name.rfind(LR"(\\.\pipe\)", 0) != 0) {
    error = SysStatus::failure(EINVAL, "not a local pipe name: " + options.path);
    return nullptr;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPipeSecurity, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    error = win::FromWin32(GetLastError());
    return nullptr;
  }
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  const HANDLE first = PipeListener::CreateInstance(name, &security, true);
  if (first == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    LocalFree(descriptor);
    error = code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY ? win::Failure(EADDRINUSE, code)
                                                                    : win::FromWin32(code);
    return nullptr;
  }
  return std::make_unique<PipeListener>(name, security, descriptor, first);
}

std::unique_ptr<LocalSocketConnection> ConnectLocalSocket(const std::string& path, SysStatus& error) {
  const std::wstring name = win::Widen(path);
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Identification only: the helper may learn who calls, never act as the caller.
    const HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                    nullptr);
    if (pipe != INVALID_HANDLE_VALUE) {
      auto connection = std::make_unique<PipeConnection>(pipe, false);
      // Anyone may create a pipe of a free name (while the service is stopped, say); only a
      // server running as LocalSystem or an administrator is the helper, and nothing is
      // sent to any other.
      if (!ServerIsPrivileged(pipe)) {
        error = SysStatus::failure(EACCES, path + " is served by a process that is not the Korvanta service");
        return nullptr;
      }
      return connection;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_PIPE_BUSY && attempt == 0 && WaitNamedPipeW(name.c_str(), 2000)) continue;
    // No helper there reads as on Linux: ENOENT when the name is free.
    error = win::FromWin32(code);
    return nullptr;
  }
  error = SysStatus::failure(ECONNREFUSED, "the helper's pipe stays busy: " + path);
  return nullptr;
}

std::optional<std::uint32_t> GroupIdByName(const std::string&) { return std::nullopt; }

bool PeerInGroup(const PeerIdentity& peer, std::uint32_t) { return peer.system || peer.administrator; }

}  // namespace korvanta
