#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/AssistantOutput.h"
#include "crashhandler/mail/ContactMemory.h"
#include "crashhandler/mail/MailRoute.h"

namespace tarnwell {

// How a front-end asks and tells, for the Save and Mail flows.
class ReportFrontEnd {
 public:
  // The checks a chosen file still needs after the front-end's own question.
  struct SaveChecks {
    bool refuseBugReportFile = false;  // saving one report over it would drop the others it keeps
    bool refuseFolder = false;
  };

  virtual ~ReportFrontEnd() = default;

  virtual SaveChecks ChosenFileChecks() const = 0;
  // The assistant's forms; nullopt when one was cancelled. withScreenshot:
  // the screenshot form may offer the front-end's screenshot, if it has one.
  virtual std::optional<AssistantOutput> RunAssistant(const crashsettings::AssistantInfo& assistant,
                                                      const ContactMemory& memory, bool withScreenshot) = 0;
  // The file to save to; nullopt when cancelled.
  virtual std::optional<std::filesystem::path> AskSaveFile(const std::string& appName) = 0;
  // Whether file, which exists, may be replaced.
  virtual bool AskReplace(const std::filesystem::path& file) = 0;
  // Runs send, showing each stage it reports, and returns its result.
  virtual bool ShowSending(const std::function<bool(const StageReport&)>& send) = 0;
  virtual void ShowFailure(const std::string& text) = 0;
  // What went well.
  virtual void ShowNotice(const std::string& text) = 0;
  // Why a chosen file was refused; the file is asked for again.
  virtual void ShowRefusal(const std::string& text) { ShowNotice(text); }
};

}  // namespace tarnwell
