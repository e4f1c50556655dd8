// The hardware section: the processor, the memory, and the devices that
// SetupAPI lists as present.
#include <windows.h>
#include <setupapi.h>

#include <array>
#include <cstdio>
#include <memory>

#include "crashhandler/win32/ReportSections.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

// HDEVINFO is a plain pointer type, so a unique_ptr<void> with this deleter can hold the list and
// free it on every way out of Devices().
struct DeviceListClose {
  void operator()(HDEVINFO list) const noexcept { ::SetupDiDestroyDeviceInfoList(list); }
};

std::string ProcessorName() {
  HKEY key = nullptr;
  // Only processor 0 is asked; ListInstalledHardware puts the count in front of its name.
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return "unknown processor";
  const UniqueKey owned(key);
  std::array<wchar_t, 256> name{};
  // One character less than the buffer holds (510 of 512 bytes): a registry string may come
  // without its terminator, and the last zero of the array then ends it.
  DWORD size = sizeof(wchar_t) * (name.size() - 1);
  DWORD type = 0;
  // A value too long for the buffer fails here as well and gives the fallback text, not a cut
  // name.
  if (::RegQueryValueExW(key, L"ProcessorNameString", nullptr, &type, reinterpret_cast<BYTE*>(name.data()), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ)
    return "unknown processor";
  return TextFromWide(name.data());
}

std::string Devices() {
  const HDEVINFO list = ::SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
  // SetupAPI reports failure as INVALID_HANDLE_VALUE, not null, so this check must come before
  // owned takes the list.
  if (list == INVALID_HANDLE_VALUE) return "devices: could not be listed\n";
  const std::unique_ptr<void, DeviceListClose> owned(list);
  std::string text;
  SP_DEVINFO_DATA device{};
  // SetupAPI rejects the structure unless its size is filled in first.
  device.cbSize = sizeof device;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(list, i, &device); ++i) {
    // Cleared for each device, so a short name is not followed by the rest of a longer one before
    // it.
    std::array<wchar_t, 512> name{};
    DWORD type = 0;
    // The friendly name is preferred, then the description; a device with neither is left out.
    if (!::SetupDiGetDeviceRegistryPropertyW(list, &device, SPDRP_FRIENDLYNAME, &type,
                                             reinterpret_cast<BYTE*>(name.data()), sizeof(wchar_t) * (name.size() - 1),
                                             nullptr) &&
        !::SetupDiGetDeviceRegistryPropertyW(list, &device, SPDRP_DEVICEDESC, &type,
                                             reinterpret_cast<BYTE*>(name.data()), sizeof(wchar_t) * (name.size() - 1),
                                             nullptr))
      continue;
    text += "  " + TextFromWide(name.data()) + '\n';
  }
  return text.empty() ? "devices: none listed\n" : "devices:\n" + text;
}

}  // namespace

std::string ListInstalledHardware() {
  SYSTEM_INFO system{};
  ::GetNativeSystemInfo(&system);
  MEMORYSTATUSEX memory{};
  // GlobalMemoryStatusEx fails unless the length is set before the call.
  memory.dwLength = sizeof memory;
  ::GlobalMemoryStatusEx(&memory);
  char text[256];
  // Shifting by 20 turns bytes into MiB: 17179869184 >> 20 is 16384. snprintf stays within text
  // however long the processor's name is.
  std::snprintf(text, sizeof text, "processors: %lu x %s\nmemory: %llu MiB, %llu MiB free\n",
                system.dwNumberOfProcessors, ProcessorName().c_str(),
                static_cast<unsigned long long>(memory.ullTotalPhys >> 20),
                static_cast<unsigned long long>(memory.ullAvailPhys >> 20));
  return text + Devices();
}

}  // namespace tarnwell
