#include "crashhandler/report/ReportSections.h"

#include "crash/common/CrashSettings.h"
#include "crash/common/ReportParts.h"

namespace tarnwell {

void ReportSections::Register(std::string name, std::string description, Producer produce) {
  sections_.push_back({std::move(name), std::move(description), std::move(produce)});
}

std::string ReportSections::Render(std::string_view plugins, TracedProcess& process) const {
  std::vector<ReportSection> bound;
  for (const Section& section : sections_) {
    bound.push_back({section.name, section.description, [&] { return section.produce(process); }});
  }
  return RenderSections(plugins, bound);
}

void RegisterStandardSections(ReportSections& sections) {
  for (const auto& info : crashsettings::RegisteredSections) {
    ReportSections::Producer produce;
    if (info.Name == "hardware") produce = [](TracedProcess&) { return ListInstalledHardware(); };
    if (info.Name == "processes") produce = [](TracedProcess&) { return ListRunningProcesses(); };
    if (info.Name == "modules") produce = [](TracedProcess& process) { return ListLoadedModules(process); };
    sections.Register(std::string(info.Name), std::string(info.Description), std::move(produce));
  }
}

}  // namespace tarnwell
