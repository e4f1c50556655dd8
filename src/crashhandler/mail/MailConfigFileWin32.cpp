#include <windows.h>
#include <aclapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <memory>

#include "crashhandler/mail/MailConfig.h"
#include "crashhandler/mail/MailConfigFile.h"
#include "crashhandler/mail/MailConfigTrustWin32.h"
#include "crashhandler/mail/PrivateFileWin32.h"
#include "platform/win32/Win32Handles.h"

namespace tarnwell {

namespace {

struct LocalFree_ {
  void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

bool IsAdministration(PSID sid) {
  return ::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Rights that change the file's text or who may change it.
constexpr ACCESS_MASK kChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                        GENERIC_ALL | MAXIMUM_ALLOWED;

}  // namespace

bool OnlyAdministrationMayChange(PSID owner, const ACL* dacl) {
  // The owner may always rewrite the access list; no list lets everyone in.
  if (owner == nullptr || !IsAdministration(owner) || dacl == nullptr) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!::GetAce(const_cast<ACL*>(dacl), i, &entry)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;  // for what is made inside, not this file
    switch (header->AceType) {
      case ACCESS_DENIED_ACE_TYPE:
      case ACCESS_DENIED_OBJECT_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
      case SYSTEM_AUDIT_ACE_TYPE:
      case SYSTEM_ALARM_ACE_TYPE:
      case SYSTEM_MANDATORY_LABEL_ACE_TYPE:
        continue;
      case ACCESS_ALLOWED_ACE_TYPE:
      case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        // Both begin header, mask, SID.
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kChangingRights) == 0) continue;
        if (!IsAdministration(const_cast<DWORD*>(&allowed->SidStart))) return false;
        continue;
      }
      default:
        return false;
    }
  }
  return true;
}

namespace {

bool OnlyAdministrationMayChangeFile(HANDLE file) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, LocalFree_> descriptorOwner(descriptor);
  return OnlyAdministrationMayChange(owner, dacl);
}

}  // namespace

std::filesystem::path MailConfigPath() {
  const wchar_t* chosen = ::_wgetenv(L"TARNWELL_CRASH_MAIL_CONFIG");
  if (chosen != nullptr && *chosen != L'\0') return chosen;
  // The known folder, not %ProgramData%, which the user may set.
  PWSTR programData = nullptr;
  const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DONT_VERIFY, nullptr, &programData);
  const std::unique_ptr<wchar_t, decltype(&::CoTaskMemFree)> owner(programData, &::CoTaskMemFree);
  if (FAILED(found) || programData == nullptr) return {};
  return std::filesystem::path(programData) / L"Tarnwell Updater" / L"crash-mail.conf";
}

std::optional<std::string> ReadTrustedMailConfig(const std::filesystem::path& file) {
  if (file.empty()) return std::nullopt;
  // Checked on the open file itself (its own access list, never a link's
  // target), so it cannot be swapped after the check; no one may write it
  // while it is read.
  const UniqueHandle in(::CreateFileW(file.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (in.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(in.get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(in.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      !OnlyAdministrationMayChangeFile(in.get())) {
    return std::nullopt;
  }
  return privatefile::ReadAll(in.get());
}

}  // namespace tarnwell
