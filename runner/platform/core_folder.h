#pragma once

// Where the cores are looked for when nobody names a folder.

#include <filesystem>

namespace korvanta {

// An installed program lies in <prefix>/bin or <prefix>/sbin, where a core beside it
// would be a command on everyone's PATH; its cores live in <prefix>/lib/korvanta
// instead. A program anywhere else (a build tree, an unpacked folder) finds its cores
// beside itself.
std::filesystem::path CoreFolderBeside(const std::filesystem::path& exeDirectory);

}  // namespace korvanta
