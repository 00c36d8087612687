/*
 * The text follows error.code: EACCES gives the advice on joining the group, every other code the
 * advice to start the service with error.message quoted, and both end with kProxyOnlyHint.
 */
#include <cerrno>

#include "runner/helper/helper_client.h"
#include "runner/helper/proxy_only_hint.h"

namespace korvanta {

std::string HelperMissingText(const std::string& path, const SysStatus& error) {
  if (error.code == EACCES)
    return "没有使用 Korvanta 的 VPN 服务的权限（" + path + "）。请把用户加入 korvanta 组：sudo usermod -aG korvanta $USER，然后重新登录。" +
           kProxyOnlyHint;
  return "Korvanta 的 VPN 服务没有运行（" + path + "：" + error.message +
         "）。请先启动它：sudo systemctl start korvanta-helper；或以 root 身份运行。" + kProxyOnlyHint;
}

}  // namespace korvanta
