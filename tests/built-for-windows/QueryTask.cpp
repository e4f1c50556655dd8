// query-task.exe PREFIX: looks up the task named PREFIX followed by the
// current user's SID in the Task Scheduler's root folder, and prints
// "task: <name>" and its definition as the scheduler keeps it (exit 0), or
// that there is none (exit 3): what the installer's end-to-end case queries
// the daily check with. The SID is read here, independently of the program.
#include <windows.h>
#include <oleauto.h>
#include <sddl.h>
#include <taskschd.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr int kNoSuchTask = 3;

int Fail(const char* step, HRESULT result) {
  std::fprintf(stderr, "%s: 0x%08lx\n", step, static_cast<unsigned long>(result));
  return 1;
}

std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  wchar_t* text = nullptr;
  const bool read = size != 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
                    ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text);
  ::CloseHandle(token);
  if (!read) return {};
  std::wstring sid(text);
  ::LocalFree(text);
  return sid;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: query-task PREFIX\n");
    return 2;
  }
  const std::wstring sid = UserSid();
  if (sid.empty()) return Fail("the user's SID", HRESULT_FROM_WIN32(::GetLastError()));
  const std::wstring name = argv[1] + sid;
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  ComPtr<ITaskService> service;
  HRESULT result = ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                      reinterpret_cast<void**>(service.GetAddressOf()));
  if (FAILED(result)) return Fail("CoCreateInstance", result);
  const VARIANT none{};
  if (FAILED(result = service->Connect(none, none, none, none))) return Fail("Connect", result);
  ComPtr<ITaskFolder> root;
  BSTR path = ::SysAllocString(L"\\");
  result = service->GetFolder(path, root.GetAddressOf());
  ::SysFreeString(path);
  if (FAILED(result)) return Fail("GetFolder", result);
  ComPtr<IRegisteredTask> task;
  BSTR taskName = ::SysAllocString(name.c_str());
  result = root->GetTask(taskName, task.GetAddressOf());
  ::SysFreeString(taskName);
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    std::printf("no task: %s\n", tarnwell::TextFromWide(name).c_str());
    return kNoSuchTask;
  }
  if (FAILED(result)) return Fail("GetTask", result);
  BSTR xml = nullptr;
  if (FAILED(result = task->get_Xml(&xml))) return Fail("get_Xml", result);
  std::printf("task: %s\n%s\n", tarnwell::TextFromWide(name).c_str(), tarnwell::TextFromWide(xml).c_str());
  ::SysFreeString(xml);
  return 0;
}
