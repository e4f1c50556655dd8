// Runs Save or Mail of the crash box on Windows as the handler will, for the
// cases under wine: a window of its own stands in for the failing program's
// (and for the box the flows are modal over), its screen area is the
// screenshot, the report is the last one in a bug report file, and the mail
// configuration is the one the handler reads.
//
//   run-report-flow.exe save|mail BUGREPORT_FILE APPNAME   exit 0 when saved or sent, 1 when not
//   run-report-flow.exe secure FILE    gives FILE to the Administrators, which alone (and SYSTEM) may change it
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "crash/common/BugReportLocation.h"
#include "crash/common/BugReportText.h"
#include "crashhandler/mail/MailConfig.h"
#include "crashhandler/win32/ScreenImage.h"
#include "crashhandler/win32/Win32ReportActions.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32RegistryView.h"

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 240;

LRESULT CALLBACK StandInProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    const HDC dc = ::BeginPaint(window, &paint);
    RECT area{};
    ::GetClientRect(window, &area);
    // Two colours, so that a picture of the window shows where it lay.
    const HBRUSH blue = ::CreateSolidBrush(RGB(0x20, 0x40, 0xC0));
    ::FillRect(dc, &area, blue);
    ::DeleteObject(blue);
    area.right /= 2;
    const HBRUSH orange = ::CreateSolidBrush(RGB(0xF0, 0x90, 0x10));
    ::FillRect(dc, &area, orange);
    ::DeleteObject(orange);
    ::EndPaint(window, &paint);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

HWND ShowStandIn() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = StandInProcedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"TarnwellStandIn";
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  ::RegisterClassW(&windowClass);
  const HWND window = ::CreateWindowExW(0, L"TarnwellStandIn", L"Tarnwell Updater", WS_POPUP | WS_BORDER | WS_VISIBLE,
                                        100, 100, kWidth, kHeight, nullptr, nullptr, windowClass.hInstance, nullptr);
  ::UpdateWindow(window);
  // Until the screen shows it: everything queued for it is handled.
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  ::GdiFlush();
  return window;
}

int Secure(const std::wstring& file) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Owner Administrators; SYSTEM and Administrators full access; Users read.
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)",
                                                              SDDL_REVISION_1, &descriptor, nullptr)) {
    return 2;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  ::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
  const DWORD result = ::SetNamedSecurityInfoW(
      const_cast<wchar_t*>(file.c_str()), SE_FILE_OBJECT,
      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, owner, nullptr,
      dacl, nullptr);
  ::LocalFree(descriptor);
  if (result != ERROR_SUCCESS) {
    std::printf("could not set the rights: %s\n", tarnwell::SystemErrorText(result).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"secure") return Secure(argv[2]);
  if (argc != 4) {
    std::fprintf(stderr, "usage: run-report-flow.exe save|mail BUGREPORT_FILE APPNAME | secure FILE\n");
    return 2;
  }
  const std::wstring action = argv[1];
  const std::filesystem::path reportFile = argv[2];
  std::ostringstream whole;
  {
    // Closed before the flow replaces the file.
    std::ifstream in(reportFile, std::ios::binary);
    whole << in.rdbuf();
  }
  const std::vector<std::string> reports = tarnwell::SplitBugReports(whole.str());
  if (reports.empty()) {
    std::fprintf(stderr, "no report in the bug report file\n");
    return 2;
  }

  const HWND standIn = ShowStandIn();
  tarnwell::ScreenImage screenshot = tarnwell::CaptureProcessWindows(::GetCurrentProcessId());
  std::printf("screenshot %dx%d\n", screenshot.width, screenshot.height);
  std::fflush(stdout);

  const tarnwell::Win32RegistryView registry;
  const std::filesystem::path perUser = tarnwell::PerUserFolder(registry).value_or(std::filesystem::path());
  tarnwell::MailSettings mail = tarnwell::LoadMailSettings(tarnwell::MailConfigPath());
  if (!mail.refusal.empty()) std::printf("mail configuration refused: %s\n", mail.refusal.c_str());
  std::printf("recipient %s, server %s\n", mail.recipient.c_str(), mail.server.c_str());
  std::fflush(stdout);
  tarnwell::Win32ReportActions actions(
      tarnwell::Win32ReportContext(tarnwell::TextFromWide(argv[3]), reports.back(), reportFile, perUser, std::move(mail)),
      std::move(screenshot));
  const bool done = action == L"save" ? actions.Save(standIn) : actions.Mail(standIn);
  std::printf("result %d\n", done ? 1 : 0);
  ::DestroyWindow(standIn);
  return done ? 0 : 1;
}
