/*
 * Holds the optional sections of a report and writes the ones a setting asks for.
 * RegisterStandardSections pairs the names in the settings with their producers; Render then walks
 * a string such as "a|b" and looks up each name in that list. Producers run through Guarded, which
 * turns their exceptions into one line of text, except that running out of memory still reaches
 * the caller.
 */
#include "crashhandler/report/ReportSections.h"

#include <algorithm>
#include <exception>
#include <new>

#include "crash/common/CrashSettings.h"
#include "crash/common/ReportLayout.h"

namespace tarnwell {

std::string CouldNotBeRead(std::string_view reason) {
  return "(could not be read: " + std::string(reason.empty() ? "no reason given" : reason) + ")\n";
}

std::string Guarded(const std::function<std::string()>& build) {
  try {
    return build();
  } catch (const std::bad_alloc&) {
    throw;  // no section can be written without memory
  } catch (const std::exception& e) {
    return CouldNotBeRead(e.what());
  } catch (...) {
    return CouldNotBeRead("unknown failure");
  }
}

void ReportSections::Register(std::string name, std::string description, Producer produce) {
  sections_.push_back({std::move(name), std::move(description), std::move(produce)});
}

std::string ReportSections::Render(std::string_view plugins, TracedProcess& process) const {
  std::string text;
  while (!plugins.empty()) {
    const auto bar = plugins.find('|');
    const std::string_view name = plugins.substr(0, bar);
    // The first section registered under a name wins, and a name given twice in plugins is written
    // twice.
    const auto section =
        std::find_if(sections_.begin(), sections_.end(), [&](const Section& s) { return s.name == name; });
    if (section != sections_.end()) {
      text += reportlayout::SectionLine(section->name, section->description);
      const std::string body = Guarded([&] { return section->produce(process); });
      // A section's lines must not end the report early: no empty lines.
      std::string cleaned;
      // Copies body line by line, dropping empty lines and ending the last line if it had no
      // newline: "a\n\nb" becomes "a\nb\n".
      std::size_t start = 0;
      while (start < body.size()) {
        const std::size_t end = std::min(body.find('\n', start), body.size());
        if (end > start) cleaned.append(body, start, end - start).push_back('\n');
        start = end + 1;
      }
      text += cleaned;
    }
    // After the last name bar is npos, and npos + 1 wraps to 0: without this break nothing would
    // be removed and the loop would never end.
    if (bar == std::string_view::npos) break;
    plugins.remove_prefix(bar + 1);
  }
  return text;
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
