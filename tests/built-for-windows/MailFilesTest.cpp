// The crash handler's own files on Windows: which crash mail configuration
// is trusted (owner and access list, as the handler reads them from the
// open file), and the remembered contact.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <string>

#include "TempDir.h"
#include "crashhandler/mail/ContactMemory.h"
#include "crashhandler/mail/MailConfig.h"
#include "crashhandler/mail/MailConfigTrustWin32.h"

namespace tarnwell {
namespace {

// Works on three levels. The first test hands owner and access list pairs, built in memory from
// SDDL, straight to OnlyAdministrationMayChange, so it needs no file owned by an administrator.
// The next two go through LoadMailSettings with a real file made by the test process, and through
// MailConfigPath for the default place. The last takes a ContactMemory through a full round trip
// and then reads back the access list that Windows holds for its file.
TEST(MailConfigTrust, OnlyAFileThatTheAdministrationAloneMayChangeIsTrusted) {
  struct Case {
    const char* name;
    const wchar_t* descriptor;  // SDDL
    bool trusted;
  };
  // WD has two meanings here: as the last field of an entry it is Everyone, as the rights field it
  // is the right to rewrite the access list. OIIO marks an entry that only children inherit, so it
  // grants nothing on the object itself.
  const Case cases[] = {
      {"administrators' file, users read", L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FR;;;BU)", true},
      {"SYSTEM's file", L"O:SYD:P(A;;FA;;;SY)(A;;FR;;;WD)", true},
      {"users may write", L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FRFW;;;BU)", false},
      {"everyone may append", L"O:BAD:P(A;;FA;;;BA)(A;;0x4;;;WD)", false},
      {"users may change the rights", L"O:BAD:P(A;;FA;;;BA)(A;;WD;;;BU)", false},
      {"users' generic write", L"O:BAD:P(A;;FA;;;BA)(A;;GW;;;BU)", false},
      {"the user's own file", L"O:BUD:P(A;;FA;;;SY)(A;;FA;;;BA)", false},
      {"no access list at all", L"O:BA", false},
      {"a denying entry takes nothing away from trust", L"O:BAD:P(D;;FW;;;BU)(A;;FA;;;BA)(A;;FR;;;BU)", true},
      {"write only for files made inside", L"O:BAD:P(A;;FA;;;BA)(A;OIIO;FA;;;BU)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.descriptor, SDDL_REVISION_1, &descriptor,
                                                                       nullptr));
    // Both pointers will point into the descriptor's own memory, so they are valid only until it
    // is freed at the end of the round.
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    // "O:BA" has no D: part, so present comes back FALSE and null is passed. Windows lets everyone
    // in where there is no list, hence the expected false.
    EXPECT_EQ(OnlyAdministrationMayChange(owner, present ? dacl : nullptr), c.trusted);
    ::LocalFree(descriptor);
  }
}

// The user's own file is what anyone can make; its settings and password
// are never taken.
TEST(MailConfigTrust, TheUsersOwnFileIsIgnored) {
  test::TempDir dir;
  const auto file = dir.Path() / "crash-mail.conf";
  // The temporary stream is closed at the end of this statement, so the text is on disk before it
  // is loaded.
  std::ofstream(file) << "smtp_server = relay.example\nsmtp_password = test-only\n";
  const MailSettings settings = LoadMailSettings(file);
  EXPECT_NE(settings.server, "relay.example");
  EXPECT_TRUE(settings.password.Empty());
  // The file is passed over silently, not reported as a refusal.
  EXPECT_TRUE(settings.refusal.empty());
}

TEST(MailConfigTrust, TheFileIsLookedForInProgramData) {
  ::SetEnvironmentVariableW(L"TARNWELL_CRASH_MAIL_CONFIG", nullptr);
  // The override was removed from the environment first, or its value could decide the path.
  const std::wstring path = MailConfigPath().wstring();
  EXPECT_TRUE(path.ends_with(L"\\Tarnwell Updater\\crash-mail.conf")) << MailConfigPath().string();
  EXPECT_NE(path.find(L"ProgramData"), std::wstring::npos) << MailConfigPath().string();
}

// Remembered, recalled and forgotten; the file is the user's alone.
TEST(ContactMemoryWin32, IsKeptForTheUserAloneAndRecalled) {
  test::TempDir dir;
  const ContactMemory memory(dir.Path() / "user");
  EXPECT_FALSE(memory.Recall());
  ASSERT_TRUE(memory.Remember({"Ada Lovelace", "ada@example.org"}));
  const auto recalled = memory.Recall();
  ASSERT_TRUE(recalled);
  EXPECT_EQ(recalled->name, "Ada Lovelace");
  EXPECT_EQ(recalled->email, "ada@example.org");
  // No ".new" sibling may stay behind once Remember has returned.
  EXPECT_FALSE(std::filesystem::exists(memory.File().string() + ".new"));

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(::GetNamedSecurityInfoW(memory.File().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  // A null list would grant everyone access, and the loop below would dereference it.
  ASSERT_NE(dacl, nullptr);
  // Nobody but the user is let in (wine, which keeps no list, adds SYSTEM).
  HANDLE token = nullptr;
  ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  char userBuffer[256];
  DWORD size = 0;
  ASSERT_TRUE(::GetTokenInformation(token, TokenUser, userBuffer, sizeof userBuffer, &size));
  ::CloseHandle(token);
  const PSID user = reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(::GetAce(dacl, i, &entry));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    // Only allowing entries let someone in, and the cast above fits their layout.
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    // SidStart is just the first part of the SID, which runs on past the struct, so its address
    // serves as the PSID.
    const PSID sid = &allowed->SidStart;
    EXPECT_TRUE(::EqualSid(sid, user) || ::IsWellKnownSid(sid, WinLocalSystemSid)) << "entry " << i;
  }
  ::LocalFree(descriptor);

  memory.Forget();
  EXPECT_FALSE(std::filesystem::exists(memory.File()));
  EXPECT_FALSE(memory.Recall());
}

}  // namespace
}  // namespace tarnwell
