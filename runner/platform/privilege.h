#pragma once

// Whether this process holds the rights the VPN service needs (devices, routes, DNS):
// root on Linux, an elevated administrator or LocalSystem on Windows.

namespace korvanta {

bool RunsPrivileged();

}  // namespace korvanta
