#pragma once

// The crash reporter's fixed configuration, under the reporter's own setting
// keys, in one place so that it reads against the product's settings table.
// Both the program and the handler process read it.

#include <cstdint>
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

// Sending: only what this program's buttons use so far.
inline constexpr bool AutoSend = false;
inline constexpr bool AutoSendBox = false;
inline constexpr bool AutoClip = false;
inline constexpr bool MailViaMailto = true;
inline constexpr std::string_view MailSubj = "Bug Report: %appname%";
inline constexpr std::string_view MailBody = "%bugReport%";

}  // namespace tarnwell::crashsettings
