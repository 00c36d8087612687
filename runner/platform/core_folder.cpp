/*
 * Picks the cores' folder from the path text alone, without touching the disk: "/usr/bin/" gives
 * "/usr/lib/korvanta".
 */
#include "runner/platform/core_folder.h"

namespace korvanta {

std::filesystem::path CoreFolderBeside(const std::filesystem::path& exeDirectory) {
  // "/usr/bin/" names the same folder as "/usr/bin".
  const std::filesystem::path folder =
      exeDirectory.has_filename() ? exeDirectory : exeDirectory.parent_path();
  const std::filesystem::path name = folder.filename();
  // A bare "bin" has no parent path and comes back unchanged.
  if ((name == "bin" || name == "sbin") && folder.has_parent_path() && folder.parent_path() != folder)
    return folder.parent_path() / "lib" / "korvanta";
  return exeDirectory;
}

}  // namespace korvanta
