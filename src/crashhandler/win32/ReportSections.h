#pragma once

#include <string>
#include <string_view>

namespace tarnwell {

class TargetProcess;

// The registered sections that plugins names ("a|b|c"), in that order, each
// headed by its name and description; unknown names are skipped.
std::string RenderSections(std::string_view plugins, const TargetProcess& process);

// The section producers, each in a file of its own.
std::string ListLoadedModules(const TargetProcess& process);
std::string ListOwnProcesses();
std::string ListInstalledHardware();

}  // namespace tarnwell
