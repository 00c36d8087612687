#pragma once

// The per-user private working folder that holds the core configuration (it carries
// credentials), the logs and the backups of settings the host changes.

#include <filesystem>
#include <string>
#include <string_view>

#include "runner/platform/sys_status.h"

namespace korvanta {

// $KORVANTA_HOME/run when that variable is set; else $XDG_RUNTIME_DIR/korvanta when that
// names an absolute folder, else /tmp/korvanta-<uid> (on Windows: the temporary folder's
// korvanta subfolder).
std::filesystem::path DefaultPrivateFolder();

// Creates `folder` (and missing parents) with access for its owner only; an existing
// folder must be a real folder (not a link) owned by this user, and is narrowed to
// owner-only access when it is wider.
SysStatus EnsurePrivateFolder(const std::filesystem::path& folder);

enum class FileDurability {
  SurvivesPowerLoss,  // forced to the disk before the call returns
  ThisBootOnly,       // left to the page cache: a crashed process cannot lose it, a reboot may
};

// Replaces `file` with `content`, readable by its owner only, through a temporary file
// in the same folder so that a reader never sees half of it.
SysStatus WritePrivateFile(const std::filesystem::path& file, std::string_view content,
                           FileDurability durability = FileDurability::SurvivesPowerLoss);

}  // namespace korvanta
