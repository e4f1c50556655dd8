// The daily silent check through the Task Scheduler's COM interface. The task
// is handed over as one XML definition, the form `schtasks /query /xml` shows.
#include "platform/win32/DailyCheckTask.h"

#include <windows.h>
#include <oleauto.h>
#include <sddl.h>
#include <taskschd.h>
#include <wrl/client.h>

#include <cstdio>
#include <cwchar>
#include <vector>

#include "platform/win32/Win32Handles.h"
#include "platform/win32/WideText.h"

namespace tarnwell {
namespace {

using Microsoft::WRL::ComPtr;

class Bstr {
 public:
  explicit Bstr(const std::wstring& text) : text_(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
    if (text_ == nullptr) throw ETaskSchedulerError("Out of memory for the daily check's task.");
  }
  ~Bstr() { ::SysFreeString(text_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  operator BSTR() const noexcept { return text_; }

 private:
  BSTR text_;
};

void Check(HRESULT result, const char* step) {
  if (SUCCEEDED(result)) return;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  throw ETaskSchedulerError(std::string(step) + ": " + SystemErrorText(static_cast<unsigned long>(result)) + " (" +
                            code + ")");
}

[[noreturn]] void FailReadingTheUser() {
  throw ETaskSchedulerError("Cannot read the current user: " + SystemErrorText(::GetLastError()));
}

std::wstring CurrentUserSid() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) FailReadingTheUser();
  const UniqueHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) FailReadingTheUser();
  wchar_t* text = nullptr;
  if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) FailReadingTheUser();
  std::wstring sid(text);
  ::LocalFree(text);
  return sid;
}

// Local time without a zone: the check keeps the user's time of day across zones.
std::wstring Now() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  wchar_t text[32];
  std::swprintf(text, 32, L"%04u-%02u-%02uT%02u:%02u:%02u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                now.wSecond);
  return text;
}

std::wstring Escaped(const std::wstring& text) {
  std::wstring escaped;
  for (const wchar_t c : text) {
    switch (c) {
      case L'&': escaped += L"&amp;"; break;
      case L'<': escaped += L"&lt;"; break;
      case L'>': escaped += L"&gt;"; break;
      case L'"': escaped += L"&quot;"; break;
      case L'\'': escaped += L"&apos;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::wstring FolderOf(const std::wstring& program) {
  const auto slash = program.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : program.substr(0, slash);
}

ComPtr<ITaskFolder> RootFolder() {
  ComPtr<ITaskService> service;
  Check(::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                           reinterpret_cast<void**>(service.GetAddressOf())),
        "Cannot reach the Task Scheduler");
  const VARIANT none{};
  Check(service->Connect(none, none, none, none), "Cannot connect to the Task Scheduler");
  ComPtr<ITaskFolder> root;
  Check(service->GetFolder(Bstr(L"\\"), root.GetAddressOf()), "Cannot open the Task Scheduler's root folder");
  return root;
}

}  // namespace

std::wstring DailyCheckTaskName() { return L"Tarnwell Updater daily check " + CurrentUserSid(); }

std::wstring DailyCheckTaskXml(const std::wstring& program, const std::wstring& userSid,
                               const std::wstring& startBoundary) {
  // The principal: in the user's own session with the user's own rights, so
  // that the silent prompt can be answered, and only while the user is signed
  // in. The settings: a start missed while the machine was off or asleep is
  // made up for as soon as it can be; without a network the check could
  // only fail; a check still waiting for its answer is not started twice.
  // The random hour keeps machines switched on at the same time of day from
  // asking the update service all at once.
  std::wstring xml =
      LR"(<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo>
    <Author>Dolvin</Author>
    <Description>Checks once a day whether newer firmware for your Dolvin product exists, and asks before it downloads anything.</Description>
  </RegistrationInfo>
  <Triggers>
    <CalendarTrigger>
      <Enabled>true</Enabled>
      <StartBoundary>)";
  xml += Escaped(startBoundary);
  xml +=
      LR"(</StartBoundary>
      <RandomDelay>PT1H</RandomDelay>
      <ScheduleByDay>
        <DaysInterval>1</DaysInterval>
      </ScheduleByDay>
    </CalendarTrigger>
  </Triggers>
  <Principals>
    <Principal id="Author">
      <UserId>)";
  xml += Escaped(userSid);
  xml +=
      LR"(</UserId>
      <LogonType>InteractiveToken</LogonType>
      <RunLevel>LeastPrivilege</RunLevel>
    </Principal>
  </Principals>
  <Settings>
    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>
    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>
    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>
    <StartWhenAvailable>true</StartWhenAvailable>
    <RunOnlyIfNetworkAvailable>true</RunOnlyIfNetworkAvailable>
    <Enabled>true</Enabled>
  </Settings>
  <Actions Context="Author">
    <Exec>
      <Command>)";
  xml += Escaped(program);
  xml +=
      LR"(</Command>
      <Arguments>/silentcheck</Arguments>
      <WorkingDirectory>)";
  xml += Escaped(FolderOf(program));
  xml +=
      LR"(</WorkingDirectory>
    </Exec>
  </Actions>
</Task>
)";
  return xml;
}

void RegisterDailyCheckTask(const std::wstring& program) {
  const ComPtr<ITaskFolder> root = RootFolder();
  const VARIANT none{};
  ComPtr<IRegisteredTask> registered;
  Check(root->RegisterTask(Bstr(DailyCheckTaskName()), Bstr(DailyCheckTaskXml(program, CurrentUserSid(), Now())),
                           TASK_CREATE_OR_UPDATE, none, none, TASK_LOGON_INTERACTIVE_TOKEN, none,
                           registered.GetAddressOf()),
        "Cannot register the daily check");
}

void UnregisterDailyCheckTask() {
  const HRESULT result = RootFolder()->DeleteTask(Bstr(DailyCheckTaskName()), 0);
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return;
  Check(result, "Cannot remove the daily check");
}

}  // namespace tarnwell
