#pragma once

// What works without the VPN service: the proxy-only mode runs as the user.

namespace korvanta {

inline constexpr const char* kProxyOnlyHint = "不需要管理员权限的仅代理模式可在设置 › 连接模式中开启。";

}  // namespace korvanta
