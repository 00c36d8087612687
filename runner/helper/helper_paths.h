#pragma once

// Where the helper is found by default; KORVANTA_HELPER_SOCKET names another socket for
// the window and korvanta-cli.

namespace korvanta {

#ifdef _WIN32
// A named pipe; the service keeps its state under the machine-wide program data folder.
inline constexpr const char* kDefaultHelperSocket = R"(\\.\pipe\korvanta-helper)";
inline constexpr const char* kDefaultHelperStateFolder = R"(C:\ProgramData\Korvanta)";
#else
inline constexpr const char* kDefaultHelperSocket = "/run/korvanta/helper.sock";
inline constexpr const char* kDefaultHelperStateFolder = "/var/lib/korvanta";
#endif
inline constexpr const char* kDefaultHelperGroup = "korvanta";
inline constexpr const char* kHelperSocketVariable = "KORVANTA_HELPER_SOCKET";
// The Xray tunnel device: the one the window and korvanta-cli ask for.
inline constexpr const char* kHelperTunnelDevice = "korvanta";

}  // namespace korvanta
