/*
 * Connects the box's Save and Mail to the Windows dialogs. Each action notes the owner window and
 * starts the report flow, which calls back through the ReportFrontEnd overrides for forms, file
 * choice, progress and messages. Those callbacks use owner_, so it must be set before the flow
 * runs. The free functions at the end build the flow's context and choose the folder Save
 * proposes.
 */
#include "crashhandler/win32/Win32ReportActions.h"

#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/MailRoutes.h"
#include "crashhandler/win32/SendProgressWindow.h"
#include "crashhandler/win32/Win32Assistant.h"
#include "platform/win32/ComApartment.h"
#include "platform/win32/WideText.h"
#include "utils/PathText.h"
#include "utils/SafeText.h"

namespace tarnwell {

namespace cs = crashsettings;

namespace {

std::filesystem::path KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT found = ::SHGetKnownFolderPath(id, 0, nullptr, &path);
  // The path must be freed with CoTaskMemFree whether or not the call succeeded, so it gets its
  // owner before the check.
  const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> owner(path, &::CoTaskMemFree);
  if (FAILED(found) || path == nullptr) return {};
  return path;
}

void Box(HWND owner, const std::string& title, const std::string& text, UINT icon) {
  ::MessageBoxW(owner, WideFromText(SafeText(text)).c_str(), WideFromText(SafeText(title)).c_str(), MB_OK | icon);
}

}  // namespace

// The name is copied before context is moved into flow_; this holds because flow_ is the last
// member declared.
Win32ReportActions::Win32ReportActions(ReportContext context, ScreenImage screenshot)
    : appName_(context.appName), screenshot_(std::move(screenshot)), flow_(std::move(context), *this) {}

bool Win32ReportActions::Save(HWND owner) {
  // Lives until the flow returns, so the dialogs it opens run with COM ready on this thread.
  const ComApartment com;
  owner_ = owner;
  return flow_.Save();
}

bool Win32ReportActions::Mail(HWND owner) {
  const ComApartment com;
  owner_ = owner;
  // The usual failure has closed the program's windows before it was reported.
  if (screenshot_.Empty()) screenshot_ = CaptureWindow(owner);
  return flow_.Mail();
}

ReportFrontEnd::SaveChecks Win32ReportActions::ChosenFileChecks() const {
  // The save dialog picks files only, but nothing keeps it off the bug report file.
  return {.refuseBugReportFile = true};
}

std::optional<AssistantOutput> Win32ReportActions::RunAssistant(const crashsettings::AssistantInfo& assistant,
                                                                const ContactMemory& memory, bool withScreenshot) {
  // An empty image makes the assistant leave out the screenshot form.
  return RunWin32Assistant(assistant, memory, withScreenshot ? screenshot_ : ScreenImage{}, owner_);
}

std::optional<std::filesystem::path> Win32ReportActions::AskSaveFile(const std::string& appName) {
  // Named for the program and away from the program's folder, where the bug
  // report file itself lives.
  const std::wstring folder = ProposedSaveFolder().wstring();
  std::wstring file = WideFromText(appName + "-" + std::string(cs::BugRepFile));
  // The dialog reads the proposed name from this buffer and writes the chosen path back into it,
  // so it is widened with nulls to hold a long path.
  file.resize(32768, L'\0');
  const std::wstring title = WideFromText(std::string(cs::SaveBtnTxt));
  // Pairs of label and pattern, ended by an empty string: the last \0 and the literal's own
  // terminator form that end.
  static constexpr wchar_t kFilter[] = L"Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
  OPENFILENAMEW ask{};
  ask.lStructSize = sizeof ask;
  ask.hwndOwner = owner_;
  ask.lpstrFilter = kFilter;
  ask.lpstrFile = file.data();
  ask.nMaxFile = static_cast<DWORD>(file.size());
  ask.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ask.lpstrTitle = title.c_str();
  ask.lpstrDefExt = L"txt";
  // OFN_NOCHANGEDIR keeps the dialog from moving the process's current directory to the chosen
  // folder.
  ask.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY |
              OFN_NOREADONLYRETURN;
  // Cancelling and a dialog that failed both end here, as no file chosen.
  if (!::GetSaveFileNameW(&ask)) return std::nullopt;
  // Cuts the buffer back to the path before its first null.
  file.resize(std::wcslen(file.c_str()));
  return std::filesystem::path(file);
}

bool Win32ReportActions::AskReplace(const std::filesystem::path&) {
  return true;  // the save dialog has asked already
}

bool Win32ReportActions::ShowSending(const std::function<bool(const StageReport&)>& send) {
  return RunWithSendProgress(owner_, send);
}

void Win32ReportActions::ShowFailure(const std::string& text) { Box(owner_, appName_, text, MB_ICONWARNING); }

void Win32ReportActions::ShowNotice(const std::string&) {
  // The boxes closing say it: a saved file or a sent mail is not announced.
}

void Win32ReportActions::ShowRefusal(const std::string& text) { Box(owner_, appName_, text, MB_ICONWARNING); }

ReportContext Win32ReportContext(std::string appName, std::string report, std::optional<std::filesystem::path> file,
                                 std::filesystem::path perUserFolder, MailSettings mail) {
  // Copied first, because mail is moved into the lambda below.
  std::string recipient = mail.recipient;
  return ReportContext{std::move(appName),
                       std::move(report),
                       std::move(file),
                       perUserFolder,
                       std::move(recipient),
                       [mail = std::move(mail), perUserFolder] { return MailRoutes(mail, perUserFolder); }};
}

std::filesystem::path ProposedSaveFolder() {
  std::error_code error;
  for (const std::filesystem::path& folder : {KnownFolder(FOLDERID_Documents), KnownFolder(FOLDERID_Profile)}) {
    // The error_code form does not throw, so a Documents folder that cannot be reached, such as
    // one on a lost network drive, just leads on to the profile folder.
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) return folder;
  }
  return {};
}

}  // namespace tarnwell
