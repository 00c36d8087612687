#pragma once
#include "tools/operator/router.h"
#include "tools/operator/service_context.h"

namespace korvanta::operator_server {

// register, login, logout, me, membership
void addAuthRoutes(Router& router, ServiceContext& context);

// The other API areas, each in its own file.
void addSubscriptionRoutes(Router& router, ServiceContext& context);
void addInboxRoutes(Router& router, ServiceContext& context);
void addPrizeRoutes(Router& router, ServiceContext& context);
void addReferralRoutes(Router& router, ServiceContext& context);

}  // namespace korvanta::operator_server
