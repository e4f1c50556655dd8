/*
 * Turns the registered section list into report sections in the same order, pairing each name with
 * a function that writes its text when called.
 */
#include "crashhandler/win32/ReportSections.h"

#include "crash/common/CrashSettings.h"

namespace tarnwell {

std::vector<ReportSection> StandardSections(const TargetProcess& process) {
  std::vector<ReportSection> sections;
  for (const auto& info : crashsettings::RegisteredSections) {
    // Stays empty for a name that matches none below; the section is added all the same.
    std::function<std::string()> produce;
    if (info.Name == "modules") produce = [&process] { return ListLoadedModules(process); };
    if (info.Name == "processes") produce = [] { return ListOwnProcesses(); };
    if (info.Name == "hardware") produce = [] { return ListInstalledHardware(); };
    sections.push_back({std::string(info.Name), std::string(info.Description), std::move(produce)});
  }
  return sections;
}

}  // namespace tarnwell
