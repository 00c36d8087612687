/*
 * Tests the effective user id for root; capabilities alone do not count.
 */
#include "runner/platform/privilege.h"

#include <unistd.h>

namespace korvanta {

bool RunsPrivileged() { return ::geteuid() == 0; }

}  // namespace korvanta
