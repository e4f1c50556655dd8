// The modules section: every module of the program with where it lies and
// its file version.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "crash/common/ReportDumps.h"
#include "crashhandler/win32/ReportSections.h"
#include "crashhandler/win32/TargetProcess.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

// Every failure gives the same "no version", so a module without a version resource still gets its
// line in the list.
std::string FileVersion(const std::string& path) {
  const std::wstring wide = WideFromText(path);
  DWORD unused = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(wide.c_str(), &unused);
  if (size == 0) return "no version";
  std::vector<unsigned char> record(size);
  // VerQueryValueW points fixed into record and allocates nothing, so record must live until the
  // numbers are printed.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!::GetFileVersionInfoW(wide.c_str(), 0, size, record.data()) ||
      !::VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
      length < sizeof *fixed) {
    return "no version";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", static_cast<unsigned>(HIWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned>(LOWORD(fixed->dwFileVersionMS)),
                static_cast<unsigned>(HIWORD(fixed->dwFileVersionLS)),
                static_cast<unsigned>(LOWORD(fixed->dwFileVersionLS)));
  return text;
}

}  // namespace

std::string ListLoadedModules(const TargetProcess& process) {
  std::string text;
  for (const LoadedModule& module : process.Modules()) {
    // Base, size, version, path: the path stands last because it alone varies freely in length and
    // may hold spaces.
    text += HexAddress(module.base) + "  " + HexAddress(module.size, 8) + "  " + FileVersion(module.path) + "  " +
            module.path + '\n';
  }
  return text.empty() ? "no modules could be listed\n" : text;
}

}  // namespace tarnwell
