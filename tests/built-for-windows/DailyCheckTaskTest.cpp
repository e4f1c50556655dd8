// The daily check's task: its definition read back with MSXML, and its
// registration against the Task Scheduler of the prefix.
#include <windows.h>
#include <msxml2.h>
#include <oleauto.h>
#include <taskschd.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/DailyCheckTask.h"
#include "platform/win32/WideText.h"

namespace tarnwell::test {
namespace {

using Microsoft::WRL::ComPtr;

// {2933BF95-7B36-11D2-B20E-00C04F983E60}: mingw's import library lacks it.
constexpr IID kDomDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Keeps COM running for one test's scope. It has to be the test's first local: locals are
// destroyed in reverse order, so the interface pointers declared after it are released before
// CoUninitialize runs.
class Com {
 public:
  Com() { EXPECT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
  ~Com() { ::CoUninitialize(); }
  // A copy would call CoUninitialize a second time for a single CoInitializeEx.
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
};

// Owns a BSTR for the length of a call that only reads it. A plain wide literal will not do there,
// since a BSTR carries its length in front of the characters.
struct Bstr {
  explicit Bstr(const std::wstring& text) : value(::SysAllocString(text.c_str())) {}
  ~Bstr() { ::SysFreeString(value); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR value;
};

// The document parsed, its elements found by paths in the task namespace (prefix t).
class TaskDocument {
 public:
  explicit TaskDocument(const std::wstring& xml) {
    CLSID document{};
    EXPECT_TRUE(SUCCEEDED(::CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &document)));
    EXPECT_TRUE(SUCCEEDED(::CoCreateInstance(document, nullptr, CLSCTX_INPROC_SERVER, kDomDocument2,
                                             reinterpret_cast<void**>(document_.GetAddressOf()))));
    // With no document object parsed_ stays false, so a test that asserts Parsed() first never
    // reaches Text(), which uses document_ unchecked.
    if (!document_) return;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const Bstr text(xml);
    document_->loadXML(text.value, &loaded);
    parsed_ = loaded == VARIANT_TRUE;
    // MSXML 3 selects with its older XSLPattern language unless told otherwise. In XPath a name
    // without a prefix matches only elements in no namespace, so the task's namespace must be
    // bound to t before any query.
    SetProperty(L"SelectionLanguage", L"XPath");
    SetProperty(L"SelectionNamespaces", L"xmlns:t='http://schemas.microsoft.com/windows/2004/02/mit/task'");
  }

  bool Parsed() const { return parsed_; }

  // The text of the one node at path, or "(none)".
  std::wstring Text(const std::wstring& path) const {
    ComPtr<IXMLDOMNode> node;
    const Bstr query(L"/t:Task/" + path);
    // A path that matches nothing gives S_FALSE, which SUCCEEDED would accept; hence the
    // comparison with S_OK.
    if (document_->selectSingleNode(query.value, node.GetAddressOf()) != S_OK || !node) return L"(none)";
    BSTR text = nullptr;
    node->get_text(&text);
    // A null BSTR is a valid empty string, but std::wstring cannot be built from a null pointer.
    std::wstring value = text == nullptr ? L"" : text;
    ::SysFreeString(text);
    return value;
  }

 private:
  void SetProperty(const wchar_t* name, const wchar_t* value) {
    VARIANT variant{};
    // The variant owns this string, and VariantClear frees it together with the variant.
    variant.vt = VT_BSTR;
    variant.bstrVal = ::SysAllocString(value);
    const Bstr property(name);
    EXPECT_TRUE(SUCCEEDED(document_->setProperty(property.value, variant)));
    ::VariantClear(&variant);
  }

  ComPtr<IXMLDOMDocument2> document_;
  bool parsed_ = false;
};

TEST(Win32DailyCheckTask, RunsTheSilentCheckOnceADayForTheUserInTheUsersSession) {
  const Com com;
  // A user name may hold what XML must escape.
  const std::wstring folder = L"C:\\Users\\Tom & Jerry's <PC>\\AppData\\Local\\Programs\\Tarnwell Updater";
  const std::wstring program = folder + L"\\TarnwellUpdater.exe";
  // The expected command and folder below are the raw text: the DOM undoes the escaping, so an
  // ampersand comes back as one character. An unescaped one would already have failed the parse.
  const TaskDocument task(DailyCheckTaskXml(program, L"S-1-5-21-1-2-3-1001", L"2024-05-06T07:08:09"));
  ASSERT_TRUE(task.Parsed());
  const struct {
    const wchar_t* path;
    std::wstring value;
  } expected[] = {
      {L"t:Actions/t:Exec/t:Command", program},
      {L"t:Actions/t:Exec/t:Arguments", L"/silentcheck"},
      {L"t:Actions/t:Exec/t:WorkingDirectory", folder},
      {L"t:Actions/@Context", L"Author"},
      {L"t:Principals/t:Principal/@id", L"Author"},
      {L"t:Principals/t:Principal/t:UserId", L"S-1-5-21-1-2-3-1001"},
      {L"t:Principals/t:Principal/t:LogonType", L"InteractiveToken"},
      {L"t:Principals/t:Principal/t:RunLevel", L"LeastPrivilege"},
      {L"t:Triggers/t:CalendarTrigger/t:StartBoundary", L"2024-05-06T07:08:09"},
      {L"t:Triggers/t:CalendarTrigger/t:ScheduleByDay/t:DaysInterval", L"1"},
      {L"t:Triggers/t:CalendarTrigger/t:RandomDelay", L"PT1H"},
      {L"t:Settings/t:StartWhenAvailable", L"true"},
      {L"t:Settings/t:MultipleInstancesPolicy", L"IgnoreNew"},
  };
  for (const auto& [path, value] : expected) {
    SCOPED_TRACE(TextFromWide(path));
    EXPECT_EQ(task.Text(path), value);
  }
}

bool TaskExists(const std::wstring& name) {
  ComPtr<ITaskService> service;
  EXPECT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                           reinterpret_cast<void**>(service.GetAddressOf()))));
  // Four empty variants mean the local computer and the current user's own token.
  const VARIANT none{};
  EXPECT_TRUE(SUCCEEDED(service->Connect(none, none, none, none)));
  ComPtr<ITaskFolder> root;
  const Bstr rootPath(L"\\");
  EXPECT_TRUE(SUCCEEDED(service->GetFolder(rootPath.value, root.GetAddressOf())));
  ComPtr<IRegisteredTask> task;
  const Bstr taskName(name);
  const HRESULT result = root->GetTask(taskName.value, task.GetAddressOf());
  // Only "file not found" counts as absent. Another error, such as a refused access, fails the
  // test instead of passing for a missing task.
  EXPECT_TRUE(SUCCEEDED(result) || result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  return SUCCEEDED(result);
}

// A repair registers again over the task; an uninstallation after the user
// deleted the task finds nothing to remove, and that is no failure.
TEST(Win32DailyCheckTask, RegisteringAgainReplacesAndRemovingTwiceIsNoFailure) {
  const Com com;
  const std::wstring name = DailyCheckTaskName();
  ASSERT_EQ(name.rfind(L"Tarnwell Updater daily check S-1-5-", 0), 0u);
  // A task left by an earlier run stops the test here, before it could make the first registration
  // look like a success.
  ASSERT_FALSE(TaskExists(name));
  RegisterDailyCheckTask(L"C:\\tarnwell\\TarnwellUpdater.exe");
  // The second call meets the task that the first one made, which is the repair's situation.
  RegisterDailyCheckTask(L"C:\\tarnwell\\TarnwellUpdater.exe");
  EXPECT_TRUE(TaskExists(name));
  UnregisterDailyCheckTask();
  EXPECT_FALSE(TaskExists(name));
  EXPECT_NO_THROW(UnregisterDailyCheckTask());
}

}  // namespace
}  // namespace tarnwell::test
