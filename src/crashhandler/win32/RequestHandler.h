#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "crash/common/CrashRequest.h"
#include "crashhandler/win32/BoxActions.h"

namespace tarnwell {

class SuspensionLedger;

// Handles one failure of the program on Windows: chooses the settings group
// by class, builds the report with the program's threads suspended (behind
// the wait box when that takes a while), saves it to the bug report file,
// shows the group's box and returns what the user chose. Throws when the
// report cannot be built or the box not shown (out of memory, say).
class RequestHandler {
 public:
  // actions: makes what the full box's Mail and Save buttons do.
  RequestHandler(HANDLE program, std::filesystem::path programPath, std::vector<std::filesystem::path> reportFolders,
                 std::filesystem::path perUserFolder, BoxActionsFactory actions);

  // The program's threads are suspended through ledger; boxShown runs once the box is up.
  UserChoice Handle(const CrashRequest& request, SuspensionLedger& ledger, const std::function<void()>& boxShown);

 private:
  std::string BuildReportNow(const CrashRequest& request, SuspensionLedger& ledger, bool suspend) const;

  HANDLE program_;
  std::filesystem::path programPath_;
  std::vector<std::filesystem::path> reportFolders_;
  std::filesystem::path perUserFolder_;
  BoxActionsFactory actions_;
};

}  // namespace tarnwell
