// Runs Save or Mail of the crash box on Windows as the handler will, for the
// cases under wine: a window of its own stands in for the failing program's
// (and for the box the flows are modal over), its screen area is the
// screenshot, the report is the last one in a bug report file, and the mail
// configuration is the one the handler reads.
//
//   run-report-flow.exe save|mail BUGREPORT_FILE APPNAME   exit 0 when saved or sent, 1 when not
// TARNWELL_TEST_MAIL_CONFIG names a configuration taken on top of the handler's.
//   run-report-flow.exe route mapi|mailto   sends a small report through that route alone; exit 0 when handed on
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "crash/common/BugReportLocation.h"
#include "crash/common/BugReportText.h"
#include "crashhandler/mail/MailConfig.h"
#include "crashhandler/win32/MapiRoute.h"
#include "crashhandler/win32/ScreenImage.h"
#include "crashhandler/win32/ShellMailtoRoute.h"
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

int ThroughOneRoute(const std::wstring& name) {
  tarnwell::MailMessage message;
  message.from = "ada@example.org";
  message.to = "support@dolvin.example";
  message.subject = "Bug Report: TarnwellUpdater";
  message.body = "exception class    : EIdHTTPProtocolException\ncount              : 1\n-- call stacks --\n  0x1 frame\n";
  message.attachments = {{"bugreport.txt", "text/plain", message.body + "\n"}};
  const tarnwell::Win32RegistryView registry;
  const std::filesystem::path perUser = tarnwell::PerUserFolder(registry).value_or(std::filesystem::path());
  std::unique_ptr<tarnwell::MailRoute> route;
  if (name == L"mapi") route = std::make_unique<tarnwell::MapiRoute>(perUser / "mail attachments");
  if (name == L"mailto") route = std::make_unique<tarnwell::ShellMailtoRoute>();
  if (!route) return 2;
  const bool sent = route->Send(message, [](tarnwell::SendStage) {});
  std::printf("result %d\n", sent ? 1 : 0);
  return sent ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"route") return ThroughOneRoute(argv[2]);
  if (argc != 4) {
    std::fprintf(stderr, "usage: run-report-flow.exe save|mail BUGREPORT_FILE APPNAME | route mapi|mailto\n");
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
  // A new wine session shows its first window a little later.
  tarnwell::ScreenImage screenshot;
  for (int attempt = 0; attempt < 100 && screenshot.Empty(); ++attempt) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    screenshot = tarnwell::CaptureProcessWindows(::GetCurrentProcessId());
    if (screenshot.Empty()) ::Sleep(100);
  }
  std::printf("screenshot %dx%d\n", screenshot.width, screenshot.height);
  std::fflush(stdout);

  const tarnwell::Win32RegistryView registry;
  const std::filesystem::path perUser = tarnwell::PerUserFolder(registry).value_or(std::filesystem::path());
  tarnwell::MailSettings mail = tarnwell::LoadMailSettings(tarnwell::MailConfigPath());
  // Wine makes every file the user's and keeps no access list of its own,
  // so no file there passes as the administrators'; the cases that need a
  // server name it here, read as the handler parses a trusted file.
  if (const wchar_t* testConfig = ::_wgetenv(L"TARNWELL_TEST_MAIL_CONFIG")) {
    std::ostringstream text;
    text << std::ifstream(std::filesystem::path(testConfig), std::ios::binary).rdbuf();
    if (const auto refusal = tarnwell::ParseMailConfig(text.str(), mail, [](const std::string&) { return true; }))
      std::printf("test configuration refused: %s\n", refusal->c_str());
  }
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
