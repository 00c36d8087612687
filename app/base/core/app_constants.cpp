/*
 * Resolves the server address anew on each call, so a changed environment variable counts from the
 * next call on, and an empty value falls through to the next source.
 */
#include "app/base/core/app_constants.h"

#include <cstdlib>

namespace korvanta::app::AppConstants {

std::string effectiveApiBaseUrl() {
  if (const char* fromEnvironment = std::getenv("KORVANTA_API_BASE_URL");
      fromEnvironment != nullptr && *fromEnvironment != '\0')
    return fromEnvironment;
#ifdef KORVANTA_API_BASE_URL
  if (std::string_view fromBuild = KORVANTA_API_BASE_URL; !fromBuild.empty())
    return std::string(fromBuild);
#endif
  return std::string(kDevApiBaseUrl);
}

}  // namespace korvanta::app::AppConstants
