#pragma once

// Profiles arrive with subscriptions, so they are untrusted, while OpenVPN runs as root.
// The filter keeps every directive of a connection but drops those that would run a
// program, load code, or read or write a file outside the profile's own inline blocks
// (scripts, plug-ins, logs, pid and status files, key files given by path, management
// settings, and the same directives behind "setenv opt"). The host forces
// "--script-security 1" on the command line as well, since later options win.

#include <string>
#include <string_view>
#include <vector>

namespace korvanta {

struct FilteredProfile {
  std::string text;                  // the kept lines, each ended by a line feed
  std::vector<std::string> dropped;  // what went, e.g. "'up' on line 3"
};

FilteredProfile FilterUntrustedDirectives(std::string_view profile);

}  // namespace korvanta
