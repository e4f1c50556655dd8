#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarnwell {

// What the full box's "Mail Bug Report" and "Save Bug Report" do: the one
// place where the box meets Save and Mail. RequestHandler makes one for each
// failure that gets the full box, through the BoxActionsFactory it was
// given, before the report is built, so that what must be taken while the
// program's windows are still on screen can be taken then.
class BoxActions {
 public:
  virtual ~BoxActions() = default;

  // The report as built, before it is saved to the bug report file; what
  // comes back is saved and shown (a header item may be added, say).
  virtual std::string BeforeSave(std::string report) { return report; }
  // The report as the bug report file now keeps it (with its count), and
  // where; nullopt when it could not be saved.
  virtual void Saved(const std::string& report, const std::optional<std::filesystem::path>& file) = 0;

  // The buttons, each run modally over the box's window.
  virtual void Mail(HWND box) = 0;
  virtual void Save(HWND box) = 0;
  // The report as it stands now (the assistants may have added to it); the box shows this.
  virtual const std::string& Report() const = 0;
};

// What a BoxActions may need to know of the failing program.
struct FailingProgram {
  HANDLE process = nullptr;  // the handler's handle to it
  std::filesystem::path path;
  std::string appName;                // the executable's name without its extension
  std::filesystem::path perUserFolder;  // the program's per-user folder; empty when there is none
};

// Makes the actions of one failure's box; nullptr (or an empty factory):
// the two buttons do nothing.
using BoxActionsFactory = std::function<std::unique_ptr<BoxActions>(const FailingProgram&)>;

}  // namespace tarnwell
