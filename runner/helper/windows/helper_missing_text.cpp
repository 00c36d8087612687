/*
 * EACCES yields the text on who may use the service, without error.message; every other code
 * quotes that message and explains the installation.
 */
#include <cerrno>

#include "runner/helper/helper_client.h"
#include "runner/helper/proxy_only_hint.h"

namespace korvanta {

std::string HelperMissingText(const std::string& path, const SysStatus& error) {
  if (error.code == EACCES)
    return "没有使用 Korvanta 的 VPN 服务的权限（" + path + "）。只有在本机登录的用户和管理员可以使用它。" +
           kProxyOnlyHint;
  return "Korvanta 的 VPN 服务没有运行（" + path + "：" + error.message +
         "）。请以管理员身份在 Korvanta 的文件夹中运行 korvanta-helper.exe --install 安装并启动它。" +
         kProxyOnlyHint;
}

}  // namespace korvanta
