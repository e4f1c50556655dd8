#include "crashhandler/actions/SavedCopy.h"
#include "crashhandler/mail/PrivateFileWin32.h"

namespace tarnwell {

std::optional<std::string> WriteSavedCopy(const std::filesystem::path& file, const std::string& text) {
  // Through a file beside it: a full disk keeps what the user chose to replace.
  return privatefile::Replace(file, text);
}

}  // namespace tarnwell
