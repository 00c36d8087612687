#pragma once

// Replacing a path in one step: the new file or link is made under a temporary name in
// the same folder and renamed over the path, so a reader sees either the old or the new
// one, never half of it. A path that is a symbolic link is replaced itself, not followed.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "runner/platform/private_folder.h"
#include "runner/platform/sys_status.h"

namespace korvanta {

struct FileOwner {
  uid_t uid = 0;
  gid_t gid = 0;
};

// A regular file holding `content` with permission bits `mode`; `owner` is applied when
// given and the process may (a failure to change the owner is not an error).
// Failures carry the errno and a text naming the step ("creating a temporary file in
// /etc failed: Permission denied").
SysStatus ReplaceWithFile(const std::filesystem::path& path, std::string_view content,
                          mode_t mode, std::optional<FileOwner> owner = std::nullopt,
                          FileDurability durability = FileDurability::SurvivesPowerLoss);

// A symbolic link to `target`, written as given (a relative target stays relative).
SysStatus ReplaceWithSymlink(const std::filesystem::path& path, const std::string& target);

}  // namespace korvanta
