/*
 * Maps the parameters to a run mode; the empty test has to come before front(), which is undefined
 * on an empty vector.
 */
#include "TarnwellUpdater/RunMode.h"

#include "utils/AsciiText.h"

namespace tarnwell {

RunMode SelectRunMode(const std::vector<std::string>& parameters) {
  if (!parameters.empty() && SameTextIgnoringCase(parameters.front(), "/silentcheck")) return RunMode::Silent;
  return RunMode::Interactive;
}

}  // namespace tarnwell
