/*
 * Reads the environment afresh on each call; getenv gives null for an unset variable, so that is
 * tested before the first character.
 */
#include "TarnwellUpdater/UpdateServiceAddress.h"

#include <cstdlib>

namespace tarnwell {

std::string UpdateServiceAddress() {
  const char* configured = std::getenv("TARNWELL_UPDATE_SERVICE");
  if (configured != nullptr && *configured != '\0') return configured;
  return TARNWELL_DEFAULT_UPDATE_SERVICE;
}

}  // namespace tarnwell
