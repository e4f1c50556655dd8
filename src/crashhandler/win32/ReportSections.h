#pragma once

#include <string>
#include <vector>

#include "crash/common/ReportParts.h"

namespace tarnwell {

class TargetProcess;

// The registered sections, each written from process.
std::vector<ReportSection> StandardSections(const TargetProcess& process);

// The section producers, each in a file of its own.
std::string ListLoadedModules(const TargetProcess& process);
std::string ListOwnProcesses();
std::string ListInstalledHardware();

}  // namespace tarnwell
