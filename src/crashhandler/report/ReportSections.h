#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

class TracedProcess;

// The extra sections of a report, registered by name at start-up; the
// Plugins setting picks and orders them for each report.
class ReportSections {
 public:
  using Producer = std::function<std::string(TracedProcess& process)>;

  void Register(std::string name, std::string description, Producer produce);

  // The sections that plugins names ("a|b|c"), in that order, each headed by
  // its name and description. Unknown names are skipped; a section whose
  // producer fails says so in its one line, and the next still comes.
  std::string Render(std::string_view plugins, TracedProcess& process) const;

 private:
  struct Section {
    std::string name;
    std::string description;
    Producer produce;
  };
  std::vector<Section> sections_;
};

// Registers "hardware", "processes" and "modules" with their descriptions.
void RegisterStandardSections(ReportSections& sections);

// The section producers, each in a file of its own.
std::string ListLoadedModules(TracedProcess& process);
std::string ListRunningProcesses();
std::string ListInstalledHardware();

}  // namespace tarnwell
