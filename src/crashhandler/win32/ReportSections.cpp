/*
 * Renders the extra sections that the settings ask for. RenderSections takes the names one by one,
 * looks each up among the registered sections for its heading, has Produce run the matching
 * producer, and strips empty lines from what comes back. The order of the names is the order in
 * the report.
 */
#include "crashhandler/win32/ReportSections.h"

#include <algorithm>

#include "crash/common/CrashSettings.h"
#include "crash/common/ReportLayout.h"

namespace tarnwell {

namespace {

// The names must agree with those in RegisteredSections: one that is registered but not listed
// here gets a heading with nothing below it.
std::string Produce(std::string_view name, const TargetProcess& process) {
  if (name == "modules") return ListLoadedModules(process);
  if (name == "processes") return ListOwnProcesses();
  if (name == "hardware") return ListInstalledHardware();
  return {};
}

// A section's lines must not end the report early: no empty lines, and
// Windows' line ends become the report's.
std::string WithoutEmptyLines(const std::string& body) {
  std::string cleaned;
  std::size_t start = 0;
  while (start < body.size()) {
    // The last line may lack its line end; the end of the body then takes its place.
    std::size_t end = std::min(body.find('\n', start), body.size());
    std::size_t last = end;
    while (last > start && body[last - 1] == '\r') --last;
    // "a\r\n\r\nb" becomes "a\nb\n": the middle line is empty once its \r is gone, and the last
    // one gains a line end.
    if (last > start) cleaned.append(body, start, last - start).push_back('\n');
    start = end + 1;
  }
  return cleaned;
}

}  // namespace

std::string RenderSections(std::string_view plugins, const TargetProcess& process) {
  std::string text;
  while (!plugins.empty()) {
    const auto bar = plugins.find('|');
    // Without a bar, bar is npos and substr takes all that is left.
    const std::string_view name = plugins.substr(0, bar);
    const auto& registered = crashsettings::RegisteredSections;
    const auto section = std::find_if(std::begin(registered), std::end(registered),
                                      [&](const crashsettings::SectionInfo& s) { return s.Name == name; });
    if (section != std::end(registered)) {
      text += reportlayout::SectionLine(section->Name, section->Description);
      text += WithoutEmptyLines(Produce(name, process));
    }
    // Needed before the step below: npos + 1 wraps to 0, so nothing would be removed and the loop
    // would not end.
    if (bar == std::string_view::npos) break;
    plugins.remove_prefix(bar + 1);
  }
  return text;
}

}  // namespace tarnwell
