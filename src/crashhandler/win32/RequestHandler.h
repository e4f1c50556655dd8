#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "crash/common/CrashRequest.h"

namespace tarnwell {

// Handles one failure of the program on Windows: chooses the settings group
// by class, builds the report with the program's threads suspended, saves it
// to the bug report file and shows the group's box, for now a plain message
// box with the failure's text and where the report went. Throws when the
// report cannot be built (out of memory, say).
class RequestHandler {
 public:
  RequestHandler(HANDLE program, std::filesystem::path programPath, std::vector<std::filesystem::path> reportFolders);

  // boxShown runs right before the box goes up.
  UserChoice Handle(const CrashRequest& request, const std::function<void()>& boxShown);

 private:
  HANDLE program_;
  std::filesystem::path programPath_;
  std::vector<std::filesystem::path> reportFolders_;
};

}  // namespace tarnwell
