#include "runner/helper/helper_client.h"

#include <cerrno>
#include <cstdlib>

#include "runner/helper/helper_paths.h"
#include "runner/platform/local_socket.h"

namespace korvanta {

std::string HelperSocketPath() {
  const char* path = std::getenv(kHelperSocketVariable);
  return path && *path ? std::string(path) : std::string(kDefaultHelperSocket);
}

std::unique_ptr<StreamMessenger> ConnectHelper(const std::string& path,
                                               std::shared_ptr<TaskRunner> runner, SysStatus& error) {
  std::unique_ptr<LocalSocketConnection> connection = ConnectLocalSocket(path, error);
  if (!connection) return nullptr;
  auto messenger = std::make_unique<StreamMessenger>(std::move(connection), std::move(runner));
  messenger->start();
  return messenger;
}

namespace {
// What works without the service: the proxy-only mode runs as the user.
constexpr const char* kProxyOnlyHint = "不需要管理员权限的仅代理模式可在设置 › 连接模式中开启。";
}  // namespace

std::string HelperMissingText(const std::string& path, const SysStatus& error) {
  if (error.code == EACCES)
    return "没有使用 Korvanta 的 VPN 服务的权限（" + path + "）。请把用户加入 korvanta 组：sudo usermod -aG korvanta $USER，然后重新登录。" +
           kProxyOnlyHint;
  return "Korvanta 的 VPN 服务没有运行（" + path + "：" + error.message +
         "）。请先启动它：sudo systemctl start korvanta-helper；或以 root 身份运行。" + kProxyOnlyHint;
}

}  // namespace korvanta
