// The "hardware" section: processor and memory, and the PCI and USB devices
// as udev knows them (names from its hardware database).

#include <libudev.h>
#include <sys/sysinfo.h>

#include <fstream>
#include <memory>
#include <thread>

#include "crashhandler/report/ReportSections.h"

namespace tarnwell {

namespace {

// One deleter for the three udev types; each overload drops the one reference its pointer owns.
struct UdevDeleter {
  void operator()(udev* u) const { udev_unref(u); }
  void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
  void operator()(udev_device* d) const { udev_device_unref(d); }
};

// udev returns null for a value it does not have; this makes it an empty string and copies the
// rest, so the text does not depend on the device's lifetime.
std::string Text(const char* value) { return value != nullptr ? value : ""; }

// Takes the first "model name" line that has a value, since the file repeats it for each logical
// processor.
std::string ProcessorName() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (!line.starts_with("model name")) continue;
    const std::size_t colon = line.find(':');
    // For "model name\t: X" the colon is at 11 and the value starts at 13. A line without a colon
    // or value gives npos, and the search goes on.
    const std::size_t start = colon == std::string::npos ? colon : line.find_first_not_of(" \t", colon + 1);
    if (start != std::string::npos) return line.substr(start);
  }
  return "unknown processor";
}

// "name (vendor:product)" of one device, with what udev can tell.
std::string DeviceLine(udev_device* device, const char* vendorAttribute, const char* productAttribute) {
  std::string vendor = Text(udev_device_get_property_value(device, "ID_VENDOR_FROM_DATABASE"));
  std::string model = Text(udev_device_get_property_value(device, "ID_MODEL_FROM_DATABASE"));
  const std::string vendorId = Text(udev_device_get_sysattr_value(device, vendorAttribute));
  const std::string productId = Text(udev_device_get_sysattr_value(device, productAttribute));
  // When the hardware database has no name, the strings a USB device reports about itself stand
  // in.
  if (model.empty()) model = Text(udev_device_get_sysattr_value(device, "product"));
  if (vendor.empty()) vendor = Text(udev_device_get_sysattr_value(device, "manufacturer"));
  std::string line = Text(udev_device_get_sysname(device));
  // The space between the names is added only when both are there, so a lone vendor or model
  // leaves no stray blank.
  if (!vendor.empty() || !model.empty()) line += "  " + vendor + (vendor.empty() || model.empty() ? "" : " ") + model;
  if (!vendorId.empty()) line += "  [" + vendorId + ":" + productId + "]";
  return line;
}

// One indented line for each matching device, or empty text when there is none. A null deviceType
// takes every device of the subsystem.
std::string ListDevices(udev* context, const char* subsystem, const char* deviceType, const char* vendorAttribute,
                        const char* productAttribute) {
  const std::unique_ptr<udev_enumerate, UdevDeleter> enumerate(udev_enumerate_new(context));
  if (!enumerate) return {};
  // The filter has to be set before the scan, which collects the matching paths.
  udev_enumerate_add_match_subsystem(enumerate.get(), subsystem);
  udev_enumerate_scan_devices(enumerate.get());
  std::string text;
  udev_list_entry* entry = nullptr;
  // The entries belong to enumerate and are valid only while it lives.
  udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
    const std::unique_ptr<udev_device, UdevDeleter> device(
        udev_device_new_from_syspath(context, udev_list_entry_get_name(entry)));
    // A device may be unplugged between the scan and this lookup.
    if (!device) continue;
    // The usb subsystem also lists the interfaces of each device; the type filter keeps those from
    // showing up as devices of their own.
    if (deviceType != nullptr && Text(udev_device_get_devtype(device.get())) != deviceType) continue;
    text += "  " + DeviceLine(device.get(), vendorAttribute, productAttribute) + '\n';
  }
  return text;
}

}  // namespace

// Processor and memory come first because they need no udev: if udev is missing, they are still
// returned with a line saying so.
std::string ListInstalledHardware() {
  std::string text = "processor : " + ProcessorName() + ", " + std::to_string(std::thread::hardware_concurrency()) +
                     " logical processors\n";
  // If sysinfo fails, the memory line is left out.
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    // The kernel counts in units of mem_unit bytes; widening before the multiplication keeps a
    // large total from overflowing.
    const unsigned long long total = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
    const unsigned long long free = static_cast<unsigned long long>(info.freeram) * info.mem_unit;
    // Shifting by 20 turns bytes into MiB: 8589934592 becomes 8192. The free figure leaves out
    // memory used as page cache.
    text += "memory    : " + std::to_string(total >> 20) + " MiB, " + std::to_string(free >> 20) + " MiB free\n";
  }
  const std::unique_ptr<udev, UdevDeleter> context(udev_new());
  if (!context) return text + "devices   : udev is not available\n";
  const std::string pci = ListDevices(context.get(), "pci", nullptr, "vendor", "device");
  const std::string usb = ListDevices(context.get(), "usb", "usb_device", "idVendor", "idProduct");
  text += "PCI devices:\n" + (pci.empty() ? std::string("  none found\n") : pci);
  text += "USB devices:\n" + (usb.empty() ? std::string("  none found\n") : usb);
  return text;
}

}  // namespace tarnwell
