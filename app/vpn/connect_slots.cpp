// The slots are header-only; this unit gives AUTOMOC its header.
#include "app/vpn/connect_slots.h"
