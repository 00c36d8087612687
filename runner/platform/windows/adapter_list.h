#pragma once

// The machine's adapters as GetAdaptersAddresses lists them (AF_UNSPEC, no flags), for the
// network layer and for finding a Wintun adapter's name.

#include "runner/platform/windows/network_rows.h"

namespace korvanta::win {

// ERROR_NO_DATA when the machine has no adapters.
QueryBuffer ReadAdapterList();

// The first record of a successful list; null otherwise.
const IP_ADAPTER_ADDRESSES* FirstAdapter(const QueryBuffer& list);

}  // namespace korvanta::win
