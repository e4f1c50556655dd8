/*
 * Shows the error box and the simple box as terminal dialogs and turns the button taken into a
 * result. RunTerminalErrorBox shows the full box again after mailing, saving or showing the
 * report, and returns only on a choice that decides what the program does next. The settings fixed
 * at build time are checked by static_assert, so a change there stops the build until the code is
 * adapted.
 */
#include "crashhandler/terminal/TerminalBoxes.h"

#include "crash/common/CrashSettings.h"
#include "crashhandler/terminal/TerminalReportActions.h"
#include "platform/terminal/TerminalDialogFactory.h"
#include "platform/terminal/TerminalSession.h"

namespace tarnwell {

namespace {

namespace cs = crashsettings;

// The values count up from 131 to 137, clear of the 2 that an unanswered dialog gives.
enum BoxButton { kMail = 131, kSave, kShow, kContinue, kRestart, kClose, kOk };

// The one flag fills both of the last two fields, so the focused button and the Esc button can't
// differ.
TaskDialogButton Button(std::string_view caption, BoxButton value, bool focused) {
  return {std::string(caption), "", value, value, focused, focused};
}

TaskDialogSettings FullBoxDesign(const std::string& title, const std::string& message) {
  static_assert(!cs::PrintBtnVis && cs::SendBtnVis && cs::SaveBtnVis && cs::ShowBtnVis && cs::ContinueBtnVis &&
                    cs::RestartBtnVis && cs::CloseBtnVis,
                "six buttons, no print button");
  // Continue is the fourth button in the list below; reordering that list means looking at this
  // check again.
  static_assert(cs::FocusedBtn == 4, "the focused button is Continue Application");
  TaskDialogSettings s;
  s.Title = title;
  s.Content = message;
  s.Modal = true;
  s.CommandLinks = true;
  // The focused button is also the one Esc presses: the window's close box continues.
  s.CustomButtons = {Button(cs::SendBtnTxt, kMail, false),       Button(cs::SaveBtnTxt, kSave, false),
                     Button(cs::ShowBtnTxt, kShow, false),       Button(cs::ContinueBtnTxt, kContinue, true),
                     Button(cs::RestartBtnTxt, kRestart, false), Button(cs::CloseBtnTxt, kClose, false)};
  return s;
}

}  // namespace

UserChoice RunTerminalErrorBox(TerminalSession& terminal, const std::string& title, const std::string& message,
                               TerminalReportActions& actions) {
  static_assert(!cs::AutoShowBugRep && !cs::AutoContinue && cs::AutoRestart == 0 && cs::AutoClose == 0,
                "the box waits for the user and shows no report by itself");
  // The breaks in the switch leave only the switch, so Mail, Save and Show come round to a newly
  // made box, while the other cases return.
  for (;;) {
    const auto box = TerminalDialogFactory(terminal).CreateTaskDialog(FullBoxDesign(title, message));
    box->Show();
    switch (box->ModalResult()) {
      case kMail: actions.Mail(); break;
      case kSave: actions.Save(); break;
      case kShow: terminal.Write("\n" + actions.Report() + "\n"); break;
      case kRestart: return UserChoice::Restart;
      case kClose: return UserChoice::Close;
      // Takes in Continue itself and an unanswered box, so that the program is never restarted or
      // closed without the user choosing it.
      default: return UserChoice::Continue;
    }
  }
}

void RunTerminalSimpleBox(TerminalSession& terminal, const std::string& title, const std::string& message) {
  TaskDialogSettings s;
  s.Title = title;
  s.Content = message;
  s.Modal = true;
  s.CommonButtons = {Button(cs::OkBtnTxt, kOk, true)};
  // The result isn't read: with a single button, every way out of the box means the same.
  TerminalDialogFactory(terminal).CreateTaskDialog(std::move(s))->Show();
}

}  // namespace tarnwell
