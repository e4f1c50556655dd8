#pragma once

// The crash reporter's fixed configuration, under the reporter's own setting
// keys, in one place so that it reads against the product's settings table.
// Both the program and the handler process read it.

#include <cstdint>
#include <span>
#include <string_view>

namespace tarnwell::crashsettings {

// General behaviour.
inline constexpr bool Enabled = true;
inline constexpr bool CheckFileCrc = false;
inline constexpr bool CheckFreeze = true;
inline constexpr std::uint32_t FreezeTimeout = 300000;  // ms
inline constexpr bool PauseThreads = true;
inline constexpr bool PlWaitBox = true;
inline constexpr std::string_view PlWaitBoxTitle = "Information";
inline constexpr std::string_view PlWaitBoxText = "Please wait a moment...";

// The error box.
inline constexpr std::string_view TitleBar = "%appname%";
inline constexpr std::string_view ExceptMsg = "%exceptMsg%";
inline constexpr std::string_view FrozenMsg = "The application seems to be frozen.";
inline constexpr bool SendBtnVis = true;
inline constexpr std::string_view SendBtnTxt = "Mail Bug Report";
inline constexpr bool SaveBtnVis = true;
inline constexpr std::string_view SaveBtnTxt = "Save Bug Report";
inline constexpr bool PrintBtnVis = false;
inline constexpr bool ShowBtnVis = true;
inline constexpr std::string_view ShowBtnTxt = "Show Bug Report";
inline constexpr bool ContinueBtnVis = true;
inline constexpr std::string_view ContinueBtnTxt = "Continue Application";
inline constexpr bool RestartBtnVis = true;
inline constexpr std::string_view RestartBtnTxt = "Restart Application";
inline constexpr bool CloseBtnVis = true;
inline constexpr std::string_view CloseBtnTxt = "Close Application";
inline constexpr int FocusedBtn = 4;  // Continue Application
inline constexpr bool AutoShowBugRep = false;
inline constexpr bool AutoContinue = false;
inline constexpr int AutoRestart = 0;
inline constexpr int AutoClose = 0;
inline constexpr std::string_view OkBtnTxt = "&OK";
inline constexpr std::string_view DetailsBtnTxt = "&Details";

// Box values of the class filter's groups.
enum class BoxKind : std::uint8_t { FullBox = 0, Assistant = 1, OkDetailsBox = 2, SimpleBox = 3 };

struct FilterGroup {
  std::string_view Classes;  // comma-separated, case-sensitive
  bool NoBugRep;
  bool NoScrShot;
  bool NoHandlers;
  bool NoSuspend;
  BoxKind ShowCfg;
  std::string_view Assis;
};

// Exception class filter: the first group whose class list matches wins.
inline constexpr FilterGroup F1{"EDBEditError", true, true, true, true, BoxKind::SimpleBox, ""};
inline constexpr FilterGroup F2{"", false, false, false, false, BoxKind::FullBox, ""};
inline constexpr FilterGroup Gn{"", false, false, false, false, BoxKind::FullBox, ""};

// The bug report file.
inline constexpr bool AutoSave = true;
inline constexpr bool AutoSaveIfNotSent = false;
inline constexpr std::string_view BugRepFile = "bugreport.txt";
inline constexpr bool AppendBugReps = true;
inline constexpr std::uint64_t BugRepFileSize = 512000;  // bytes
inline constexpr bool NoDupExcepts = true;
inline constexpr int DupExceptDef = 1;  // the first two checksums agree
inline constexpr bool NoDupFreezes = true;
inline constexpr int DupFreezeDef = 2;  // all three checksums agree

// Report contents.
inline constexpr bool ListThreads = true;
inline constexpr bool CpuRegs = true;
inline constexpr bool StackDump = true;
inline constexpr bool ShowDisAsm = true;
inline constexpr int LimitDisAsm = 5;  // instructions
inline constexpr bool HideUglyItems = false;
inline constexpr bool ShowRelAddrs = false;
inline constexpr bool ShowRelLines = false;
inline constexpr bool FormatDisAsm = false;
inline constexpr std::string_view Plugins = "modules|processes|hardware";

// Report sections registered at start-up: name and description.
struct SectionInfo {
  std::string_view Name;
  std::string_view Description;
};
inline constexpr SectionInfo RegisteredSections[] = {
    {"hardware", "list of installed hardware"},
    {"processes", "list of running processes"},
    {"modules", "list of loaded modules"},
};

// Sending. MailAddr, SmtpServer, SmtpPort and SmtpAccount are deployment
// settings: they live only in the crash mail configuration
// (crashhandler/mail/MailConfig.h), where an administrator's file may replace them;
// SmtpPassword comes only from that file.
inline constexpr bool AutoSend = false;
inline constexpr bool AutoSendBox = false;
inline constexpr bool AutoClip = false;
inline constexpr bool SendInBackgr = true;
inline constexpr bool MailAsSmtpServer = false;
inline constexpr bool MailAsSmtpClient = true;
inline constexpr bool UploadViaHttp = false;
inline constexpr bool MailViaMapi = true;  // here: the desktop's mail program through xdg-email
inline constexpr bool MailViaMailto = true;
inline constexpr std::string_view MailSubj = "Bug Report: %appname%";
inline constexpr std::string_view MailBody = "%bugReport%";
inline constexpr bool AttachBugRep = true;
inline constexpr bool AttachBugRepFile = true;
inline constexpr std::string_view BugRepSendAs = "bugreport.txt";
inline constexpr bool DelBugRepFile = false;
inline constexpr int ScrShotDepth = 8;  // bits per pixel
inline constexpr bool ScrShotAppOnly = true;
inline constexpr std::string_view ScrShotSendAs = "screenshot.png";

// Texts of the sending progress box and of failure, in the order sending shows them.
inline constexpr std::string_view SendBoxTitle = "Sending bug report...";
inline constexpr std::string_view PrepAttMsg = "Preparing attachments...";
inline constexpr std::string_view ConnMsg = "Connecting to server...";
inline constexpr std::string_view AuthMsg = "Authentication...";
inline constexpr std::string_view SendMailMsg = "Sending mail...";
inline constexpr std::string_view SendAttMsg = "Sending attachments...";
inline constexpr std::string_view SendFinalMsg = "Finalizing...";
inline constexpr std::string_view SendFailMsg = "A problem occurred sending the bug report.";

// Assistants: a series of forms, each with "Continue", "Skip" and "Cancel".
enum class FormKind : std::uint8_t { ContactForm, DetailsForm, ScrShotForm };
struct AssistantInfo {
  std::string_view Name;
  std::string_view Title;
  std::span<const FormKind> Forms;  // in order
};
inline constexpr FormKind SendAssistantForms[] = {FormKind::ContactForm, FormKind::DetailsForm, FormKind::ScrShotForm};
inline constexpr FormKind SaveAssistantForms[] = {FormKind::ContactForm, FormKind::DetailsForm};
inline constexpr AssistantInfo Assistant1{"SendAssistant", "Send Assistant", SendAssistantForms};
inline constexpr AssistantInfo Assistant2{"SaveAssistant", "Save Assistant", SaveAssistantForms};
inline constexpr AssistantInfo SendAssis = Assistant1;
inline constexpr AssistantInfo SaveAssis = Assistant2;
inline constexpr std::string_view ContinueBtnCaption = "Continue";
inline constexpr std::string_view SkipBtnCaption = "Skip";
inline constexpr std::string_view CancelBtnCaption = "Cancel";

// ContactForm (TMEContactForm).
namespace ContactForm {
inline constexpr std::string_view Header = "Contact Information";
inline constexpr bool SkipBtnEnabled = false;
inline constexpr std::string_view Label1 = "Your Name:";
inline constexpr std::string_view NameEditOutput = "contact name";  // header item
inline constexpr std::string_view Label2 = "Your Email Address:";
inline constexpr std::string_view EmailEditOutput = "contact email";  // header item
inline constexpr std::string_view MemCheck = "Remember";
inline constexpr bool MemCheckChecked = false;
}  // namespace ContactForm

// DetailsForm (TMEDetailsForm).
namespace DetailsForm {
inline constexpr std::string_view Header = "Error Details";
inline constexpr bool SkipBtnEnabled = true;
inline constexpr std::string_view Label1 = "Situation during which the error occurred:";
inline constexpr int DetailsMemoLines = 9;
inline constexpr std::string_view DetailsMemoOutput = "error details";  // a section of its own
}  // namespace DetailsForm

// ScrShotForm (TMEScrShotForm).
namespace ScrShotForm {
inline constexpr std::string_view Header = "Screenshot Configuration";
inline constexpr bool SkipBtnEnabled = false;
inline constexpr int TimerIntervalMs = 250;
inline constexpr std::string_view AttachCheck = "Attach a screenshot to the bug report";
inline constexpr bool AttachCheckChecked = true;
inline constexpr std::string_view Label1 = "(click to edit image)";
}  // namespace ScrShotForm

}  // namespace tarnwell::crashsettings
