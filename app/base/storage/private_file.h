#pragma once
// Files only the user may read, written so that a crash never leaves half of one: the
// system-specific part of the preferences store. Every failure throws std::runtime_error
// whose message names the step and the system's reason.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvanta::app::private_file {

// Creates the missing folders on the way to `dir`, each private to the user; an existing
// folder is left as it is. Throws when something on the way is not a folder.
void ensureFolder(const std::filesystem::path& dir);

// Replaces `file` with `bytes`: written to a new temporary file named `temporaryPrefix`
// followed by a unique tail in the same folder, private to the user, flushed to the disk,
// then renamed over `file`, so that at any moment the name holds either the old or the new
// content whole. The temporary file is removed on any failure.
void replace(const std::filesystem::path& file, std::string_view bytes,
             const std::string& temporaryPrefix);

// The whole content of `file`; nothing when it (or a folder on its way) does not exist.
std::optional<std::string> read(const std::filesystem::path& file);

}  // namespace korvanta::app::private_file
