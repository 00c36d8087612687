#include "runner/helper/helper_run.h"

#include "channel/standard_method_codec.h"
#include "runner/helper/client_hub.h"
#include "runner/helper/helper_paths.h"
#include "runner/platform/core_folder.h"
#include "runner/platform/exe_directory.h"
#include "runner/platform/os_services.h"
#include "runner/platform/private_folder.h"
#include "runner/recovery/crash_safe_os.h"
#include "runner/vpn/vpn_host.h"

namespace korvanta {

int HelperRun::run(const HelperOptions& options) {
  if (const SysStatus state = EnsurePrivateFolder(options.stateDir); !state.ok()) {
    log_(FormatSysError("cannot use the state folder " + options.stateDir.string(), state));
    return 1;
  }
  const std::filesystem::path coreDir =
      options.coreDir.empty() ? CoreFolderBeside(ExeDirectory()) : options.coreDir;
  VpnHostSettings settings = DefaultVpnHostSettings();
  settings.xrayCoreFolder = coreDir;
  settings.openVpnCoreFolder = OpenVpnCoreFolder(coreDir);
  settings.tunDevice = DefaultTunDriver(settings.openVpnCoreFolder);
  settings.privateFolder = options.stateDir;
  settings.servesSystemProxy = false;
  settings.ownDeviceName = kHelperTunnelDevice;
  if (!options.probeHost.empty()) settings.probeHost = options.probeHost;
  if (!options.pingTarget.empty()) settings.pingTarget = options.pingTarget;
  SystemServiceSettings system;
  system.stateFolder = options.stateDir;
  system.resolvConfPath = options.resolvConf;
  system.tunDriver = settings.tunDevice;
  const std::unique_ptr<OsServices> systemOs = createSystemServices(system);
  std::unique_ptr<CrashSafeOs> os;
  try {
    // Before serving: a helper killed while connected left its cores, device and routes.
    os = std::make_unique<CrashSafeOs>(*systemOs, options.stateDir, log_);
  } catch (const std::exception& e) {
    log_(e.what());
    return 1;
  }

  ClientHub hub(VpnHost::kEventChannel);
  VpnHost host(os->os(), events_, settings);
  host.RegisterVpnChannels(hub);
  // A client that attaches before any connection learns that there is none, so it can
  // put back a desktop proxy a crashed client of the last run left switched.
  hub.send(VpnHost::kEventChannel,
           StandardMethodCodec::encodeSuccessEnvelope(EncodableValue(MakeStateEvent("disconnected", ""))));
  HelperServer server(hub, events_, options.access, log_);
  std::string error;
  if (!server.listen(options.socketPath, error)) {
    log_(error);
    return 1;
  }
  log_("serving on " + options.socketPath + " (cores in " + coreDir.string() + ")");
  events_->run();
  // Leaving this scope, the server stops accepting, the host ends any connection, and the
  // clients go last.
  return 0;
}

}  // namespace korvanta
