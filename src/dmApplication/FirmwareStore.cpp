// The firmware folder and the discovery of the existing firmware file.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "dmApplication/TApplicationData.h"
#include "platform/FolderListing.h"
#include "utils/AsciiText.h"
#include "platform/BusyCursor.h"
#include "utils/PathText.h"
#include "utils/ProductFolder.h"
#include "utils/ShellFolders.h"

namespace tarnwell {

namespace {

// Names of the files the listing shows, in name order without regard to
// case: what an NTFS volume yields, on every file system.
std::vector<std::string> ListFirmwareFiles(const std::string& folder, const std::optional<PrivateFolder>& handle) {
  std::optional<std::vector<std::string>> listed;
  if (handle) listed = ListPlainFiles(*handle);
  if (!listed) throw EHYFileNotFound("File " + folder + " not found");
  std::vector<std::string> names = std::move(*listed);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    if (LessIgnoringCase(a, b)) return true;
    if (LessIgnoringCase(b, a)) return false;
    return a < b;
  });
  return names;
}

class BusyCursorGuard {
 public:
  BusyCursorGuard() { BeginBusyCursor(); }
  ~BusyCursorGuard() { EndBusyCursor(); }
  BusyCursorGuard(const BusyCursorGuard&) = delete;
  BusyCursorGuard& operator=(const BusyCursorGuard&) = delete;
};

}  // namespace

std::string TApplicationData::GetFilesFolder() {
  if (!FFilesFolder.empty()) return FFilesFolder;
  // With no base folder recorded, the firmware folder is relative to the current one.
  const std::string product = ProductFolder(seams_.Registry).value_or(ProductSubfolder());
  // A folder that cannot be made shows up as the listing's failure; one that
  // another user could swap or fill fails the run here, before anything in it
  // is read, written or deleted.
  FProductFolder = PrivateFolder::Open(product);
  if (FProductFolder) FFilesHandle = PrivateFolder::OpenSub(*FProductFolder, "Files");
  FFilesFolder = product + "Files" + kPathDelim;
  return FFilesFolder;
}

std::string TApplicationData::GetExistingFirmwareFile() {
  if (!FExistingFile.empty()) return FExistingFile;
  const BusyCursorGuard busy;
  const std::string folder = GetFilesFolder();
  const std::vector<std::string> names = ListFirmwareFiles(folder, FFilesHandle);
  FileList().Clear();
  for (const std::string& name : names) {
    if (FExistingFile.empty()) FExistingFile = folder + name;
    FileList().Add(folder + name);
  }
  return FExistingFile;
}

}  // namespace tarnwell
