#pragma once
// The demo account offered at start-up: created once with a membership, a fuller inbox, a
// prize history and referral rewards; its password follows the current setting.
#include <string>

#include "tools/operator/account_store.h"

namespace korvanta::operator_server {

constexpr const char* kDemoUsername = "demo";

void ensureDemoAccount(AccountStore& store, const std::string& password);

}  // namespace korvanta::operator_server
