// The "modules" section: every module mapped into the failing process.

#include <cstdio>

#include "crashhandler/report/ReportSections.h"
#include "crashhandler/report/TracedProcess.h"

namespace tarnwell {

// One line for each module, in the order Modules() gives them.
std::string ListLoadedModules(TracedProcess& process) {
  std::string text;
  for (const LoadedModule& module : process.Modules()) {
    char range[64];
    // Padding to 12 digits lines up ordinary user-space addresses; even two full 16-digit
    // addresses fit the buffer.
    std::snprintf(range, sizeof range, "0x%012llx-0x%012llx  ", static_cast<unsigned long long>(module.start),
                  static_cast<unsigned long long>(module.end));
    text += range + module.path + "  build id " + (module.buildId.empty() ? "none" : module.buildId) + '\n';
  }
  return text;
}

}  // namespace tarnwell
