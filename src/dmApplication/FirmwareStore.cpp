// The firmware folder and the discovery of the existing firmware file.

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "dmApplication/TApplicationData.h"
#include "utils/AsciiText.h"
#include "utils/BusyCursor.h"
#include "utils/ShellFolders.h"

namespace tarnwell {

namespace {

constexpr const char* kFirmwareSubfolder = "Dolvin/Tarnwell Updater/Files/";

// Names of the plain, visible files in folder, in name order without regard
// to case. Symbolic links, subfolders and dot files are left out.
std::vector<std::string> ListFirmwareFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path where = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  std::error_code ec;
  fs::directory_iterator entries(where.empty() ? fs::path(".") : where, ec);
  if (ec) throw EHYFileNotFound("File " + folder + " not found");

  std::vector<std::string> names;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    const fs::directory_entry& entry = *entries;
    std::string name = entry.path().filename().string();
    std::error_code statusError;
    if (name.empty() || name.front() == '.' || !entry.is_regular_file(statusError) || entry.is_symlink(statusError)) {
      continue;
    }
    names.push_back(std::move(name));
  }
  if (ec) throw EHYFileNotFound("File " + folder + " not found");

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
  if (ShellFolderExists(TShellFolderKind::sfLocalAppData, seams_.Registry)) {
    FFilesFolder = GetShellFolder(TShellFolderKind::sfLocalAppData, seams_.Registry);
  } else {
    FFilesFolder = GetShellFolder(TShellFolderKind::sfAppData, seams_.Registry);
  }
  FFilesFolder += kFirmwareSubfolder;
  // A folder that cannot be made shows up as the listing's failure.
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(FFilesFolder).parent_path(), ignored);
  return FFilesFolder;
}

std::string TApplicationData::GetExistingFirmwareFile() {
  if (!FExistingFile.empty()) return FExistingFile;
  const BusyCursorGuard busy;
  const std::string folder = GetFilesFolder();
  const std::vector<std::string> names = ListFirmwareFiles(folder);
  FileList().Clear();
  for (const std::string& name : names) {
    if (FExistingFile.empty()) FExistingFile = folder + name;
    FileList().Add(folder + name);
  }
  return FExistingFile;
}

}  // namespace tarnwell
