#include "crashhandler/win32/ErrorBoxes.h"

#include "crash/common/CrashSettings.h"
#include "crashhandler/win32/BoxActions.h"
#include "crashhandler/win32/CrashBox.h"

namespace tarnwell {

namespace {

namespace cs = crashsettings;

// Ends box with id once the program has ended, from a thread of the system's pool.
class ProgramEndWatch {
 public:
  ProgramEndWatch(HANDLE program, CrashBox& box, int id) : box_(box), id_(id) {
    // Without the watch the box still waits for the user.
    if (!::RegisterWaitForSingleObject(&wait_, program, Ended, this, INFINITE, WT_EXECUTEONLYONCE)) wait_ = nullptr;
  }
  ~ProgramEndWatch() {
    // Waits for a callback under way, so that none reaches the box once it has gone.
    if (wait_ != nullptr) ::UnregisterWaitEx(wait_, INVALID_HANDLE_VALUE);
  }
  ProgramEndWatch(const ProgramEndWatch&) = delete;
  ProgramEndWatch& operator=(const ProgramEndWatch&) = delete;

 private:
  static void CALLBACK Ended(void* watch, BOOLEAN /*timedOut*/) {
    auto* self = static_cast<ProgramEndWatch*>(watch);
    self->box_.EndFromAnyThread(self->id_);
  }

  CrashBox& box_;
  int id_;
  HANDLE wait_ = nullptr;
};

void AddButton(CrashBoxContent& content, bool visible, std::string_view text, int id) {
  if (visible) content.buttons.push_back({id, std::string(text)});
}

}  // namespace

CrashBoxContent ErrorBoxContent(const std::string& title, const std::string& message, const std::string& report) {
  CrashBoxContent content;
  content.title = title;
  content.message = message;
  content.icon = IDI_ERROR;
  AddButton(content, cs::SendBtnVis, cs::SendBtnTxt, kMailButton);
  AddButton(content, cs::SaveBtnVis, cs::SaveBtnTxt, kSaveButton);
  AddButton(content, cs::ShowBtnVis, cs::ShowBtnTxt, kShowButton);
  AddButton(content, cs::ContinueBtnVis, cs::ContinueBtnTxt, kContinueButton);
  AddButton(content, cs::RestartBtnVis, cs::RestartBtnTxt, kRestartButton);
  AddButton(content, cs::CloseBtnVis, cs::CloseBtnTxt, kCloseButton);
  static_assert(cs::FocusedBtn == 4, "the focused button is Continue Application");
  content.defaultButton = kContinueButton;
  content.cancelButton = kContinueButton;
  content.report = report;
  return content;
}

CrashBoxContent SimpleBoxContent(const std::string& title, const std::string& message) {
  CrashBoxContent content;
  content.title = title;
  content.message = message;
  content.icon = IDI_ERROR;
  content.buttons.push_back({kOkButton, std::string(cs::OkBtnTxt)});
  content.defaultButton = kOkButton;
  content.cancelButton = kOkButton;
  return content;
}

UserChoice RunErrorBox(const std::string& title, const std::string& message, const std::string& report,
                       BoxActions* actions, HANDLE program, const std::function<void()>& boxShown) {
  CrashBox box(ErrorBoxContent(title, message, report), [&box, actions](int id) {
    switch (id) {
      case kMailButton:
      case kSaveButton:
        if (actions != nullptr) {
          if (id == kMailButton) {
            actions->Mail(box.Window());
          } else {
            actions->Save(box.Window());
          }
          box.SetReport(actions->Report());
          // Back from an assistant, the box is as it opened.
          box.FocusDefaultButton();
        }
        return false;
      case kShowButton: box.RevealReport(); return false;
      default: return true;
    }
  });
  if (cs::AutoShowBugRep) box.RevealReport();
  const ProgramEndWatch watch(program, box, kContinueButton);
  box.Show();
  boxShown();
  switch (box.Run()) {
    case kRestartButton: return UserChoice::Restart;
    case kCloseButton: return UserChoice::Close;
    default: return UserChoice::Continue;
  }
}

void RunSimpleBox(const std::string& title, const std::string& message, HANDLE program,
                  const std::function<void()>& boxShown) {
  CrashBox box(SimpleBoxContent(title, message), [](int) { return true; });
  const ProgramEndWatch watch(program, box, kOkButton);
  box.Show();
  boxShown();
  box.Run();
}

}  // namespace tarnwell
