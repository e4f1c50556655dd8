/*
 * Builds one application object from the caller's platform parts, the service address and the
 * optional key, then runs a single check on it, silent or interactive by mode.
 */
#include "TarnwellUpdater/UpdateCheck.h"

#include <memory>

#include "dmApplication/DialogDesigns.h"
#include "dmApplication/RetryPolicy.h"
#include "dmApplication/TApplicationData.h"

namespace tarnwell {

void RunUpdateCheck(RunMode mode, const std::string& service, const PlatformParts& parts,
                    const std::optional<std::string>& updateKey) {
  std::optional<UpdateKey> firmwareKey;
  if (updateKey) firmwareKey = ParseUpdateKey(*updateKey);

  // Seams are filled by position, and pump comes seventh here but second in PlatformParts. The
  // unique_ptr destroys the object on return or throw, while the caller's parts still exist.
  auto applicationData = std::make_unique<TApplicationData>(
      TApplicationSeams{parts.dialogs, parts.http, parts.shell, parts.proxy, parts.registry, parts.clock, parts.pump,
                        parts.proxyPrompt, parts.proxyStore, service, DownloadsPageUrl(service), firmwareKey,
                        RetryPolicyFromEnvironment()});
  if (mode == RunMode::Silent) {
    applicationData->SilentCheckForUpdate();
  } else {
    applicationData->CheckForUpdate();
  }
}

}  // namespace tarnwell
