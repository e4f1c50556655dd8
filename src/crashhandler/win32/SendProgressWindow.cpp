/*
 * Runs a send function on a second thread while a modal dialog shows how far it is. The dialog
 * starts the thread when it is initialised, and the thread reaches the dialog by posted messages
 * alone: one for each stage, then one with the result, which closes it. RunWithSendProgress owns
 * the shared Progress and joins the thread before that goes out of scope. If the dialog never got
 * as far as starting, the send runs on the calling thread.
 */
#include "crashhandler/win32/SendProgressWindow.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/BugReportMail.h"
#include "crashhandler/win32/FormLayout.h"
#include "platform/win32/ScreenReaderFacts.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

constexpr UINT kStageMessage = WM_APP + 1;  // wParam: the SendStage
constexpr UINT kSentMessage = WM_APP + 2;   // wParam: the result
constexpr int kStageId = 100;

// Lives on the stack of RunWithSendProgress. The thread only reads send; sent is written by the
// window's thread, so no lock is needed.
struct Progress {
  const std::function<bool(const StageReport&)>* send = nullptr;
  std::unique_ptr<win32form::FormMetrics> metrics;
  std::thread sender;
  bool started = false;
  bool sent = false;
};

INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* progress = reinterpret_cast<Progress*>(::GetWindowLongPtrW(window, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      progress = reinterpret_cast<Progress*>(lParam);
      ::SetWindowLongPtrW(window, DWLP_USER, lParam);
      ::SetWindowTextW(window, WideFromText(std::string(crashsettings::SendBoxTitle)).c_str());
      progress->metrics = std::make_unique<win32form::FormMetrics>(window);
      const win32form::FormMetrics& m = *progress->metrics;
      // Wide enough for the longest stage text from the start, as the box is not resized when the
      // text changes.
      int width = m.X(180);
      for (const SendStage stage : {SendStage::PreparingAttachments, SendStage::Connecting, SendStage::Authenticating,
                                    SendStage::SendingMail, SendStage::SendingAttachments, SendStage::Finalizing}) {
        width = std::max(width, win32form::TextWidth(window, m, StageMessage(stage)));
      }
      const HWND stageText =
          win32form::AddControl(window, m, L"STATIC", StageMessage(SendStage::PreparingAttachments),
                                SS_LEFT | SS_NOPREFIX, RECT{m.X(7), m.Y(7), m.X(7) + width, m.Y(7) + m.Y(8)}, kStageId);
      // The stage is the window's description: a reader hears each as it comes.
      DescribeDialogToScreenReaders(window, [stageText](HWND) { return WindowTextWide(stageText); });
      win32form::FitAndCentre(window, ::GetWindow(window, GW_OWNER), width + m.X(14), m.Y(8) + m.Y(14));
      // Stages and the end come back as messages: the window is this thread's.
      const StageReport report = [window](SendStage stage) {
        ::PostMessageW(window, kStageMessage, static_cast<WPARAM>(stage), 0);
      };
      progress->started = true;
      progress->sender = std::thread([progress, window, report] {
        bool sent = false;
        // An exception leaving a thread's function would end the whole process, and without the
        // message after this block the box would never close.
        try {
          sent = (*progress->send)(report);
        } catch (...) {
          sent = false;  // out of memory, say: it counts as not sent
        }
        ::PostMessageW(window, kSentMessage, sent ? 1 : 0, 0);
      });
      return TRUE;
    }
    case kStageMessage:
      ::SetDlgItemTextW(window, kStageId,
                        WideFromText(std::string(StageMessage(static_cast<SendStage>(wParam)))).c_str());
      ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, window, OBJID_CLIENT, CHILDID_SELF);
      return TRUE;
    case kSentMessage:
      // Messages posted by one thread arrive in order, so the stages have been shown before this
      // one ends the dialog.
      progress->sent = wParam != 0;
      ::EndDialog(window, 1);
      return TRUE;
    case WM_COMMAND:
      return TRUE;  // Esc and Enter do nothing while sending
    case WM_NCDESTROY:
      // The child windows are already destroyed at this message, so the metrics outlive the
      // controls made with them. The pointer is null if initialisation never ran.
      if (progress != nullptr) progress->metrics.reset();
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

bool RunWithSendProgress(HWND owner, const std::function<bool(const StageReport&)>& send) {
  static_assert(crashsettings::SendInBackgr, "sending runs in the background");
  Progress progress;
  progress.send = &send;
  win32form::RunModalDialog(owner, &Procedure, reinterpret_cast<LPARAM>(&progress), false);
  // Joinable only if the dialog started the thread. Must come before the return, as the thread
  // uses progress and send.
  if (progress.sender.joinable()) progress.sender.join();
  // Without its window the mail still goes, without the stages shown.
  if (!progress.started) return send([](SendStage) {});
  return progress.sent;
}

}  // namespace tarnwell
