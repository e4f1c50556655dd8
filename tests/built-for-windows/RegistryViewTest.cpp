// The registry view against values that reg.exe wrote into the real registry.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "RegAdd.h"
#include "platform/win32/Win32RegistryView.h"
#include "utils/ShellFolders.h"

namespace tarnwell::test {
namespace {

constexpr const char* kKey = R"(HKCU\Software\Tarnwell Tests\View)";

TEST(Win32RegistryView, ReadsTextValuesAndRefusesOthers) {
  // The /f overwrites without asking, so values left by an earlier run do not make reg.exe wait
  // for an answer.
  Reg({"add", kKey, "/v", "Plain", "/t", "REG_SZ", "/d", "C:\\Data\\Ünïcode", "/f"});
  Reg({"add", kKey, "/v", "Expandable", "/t", "REG_EXPAND_SZ", "/d", "%USERPROFILE%\\x", "/f"});
  Reg({"add", kKey, "/v", "Number", "/t", "REG_DWORD", "/d", "7", "/f"});
  Reg({"add", kKey, "/v", "Empty", "/t", "REG_SZ", "/d", "", "/f"});

  const Win32RegistryView registry;
  // Leading and trailing separators and letter case do not matter.
  const auto key = registry.OpenKeyReadOnly(RegistryRoot::CurrentUser, "\\software\\TARNWELL TESTS\\View\\");
  ASSERT_NE(key, nullptr);
  // The expected text is UTF-8. The literal is split because a hex escape takes in all hex digits
  // that follow: unsplit, \xAF would run on into the c of "code".
  EXPECT_EQ(key->ReadString("Plain"),
            "C:\\Data\\\xC3\x9Cn\xC3\xAF"
            "code");
  EXPECT_EQ(key->ReadString("Expandable"), "%USERPROFILE%\\x");  // read as stored, never expanded
  EXPECT_EQ(key->ReadString("Empty"), "");
  EXPECT_TRUE(key->ValueExists("Number"));
  EXPECT_THROW(key->ReadString("Number"), ERegistryException);
  EXPECT_FALSE(key->ValueExists("Missing"));
  EXPECT_THROW(key->ReadString("Missing"), ERegistryException);
  // The same REG_DWORD that makes ReadString throw gives the caller's default here.
  EXPECT_EQ(ReadRegistryString(*key, "Number", "default"), "default");

  EXPECT_EQ(registry.OpenKeyReadOnly(RegistryRoot::CurrentUser, "Software\\Tarnwell Tests\\None"), nullptr);
  // Reg wrote this path under HKCU alone, so finding it here would mean that the root is ignored.
  EXPECT_EQ(registry.OpenKeyReadOnly(RegistryRoot::LocalMachine, "Software\\Tarnwell Tests\\View"), nullptr);
}

TEST(Win32RegistryView, TheShellFolderLookupReadsTheRealKeys) {
  const Win32RegistryView registry;
  // What the system recorded for this user, with exactly one trailing separator.
  const std::string local = GetShellFolder(TShellFolderKind::sfLocalAppData, registry);
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(local.back(), '\\');
  EXPECT_NE(local[local.size() - 2], '\\');
  EXPECT_TRUE(ShellFolderExists(TShellFolderKind::sfLocalAppData, registry));

  // Folder names may differ in letter case. The cast matters because tolower is undefined for
  // negative char values.
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const std::string system = lower(GetShellFolder(TShellFolderKind::sfSystem, registry));
  // The suffix is 10 characters: eight of system32 and a separator on either side.
  EXPECT_EQ(system.substr(system.size() - 10), "\\system32\\");
  EXPECT_EQ(lower(GetShellFolder(TShellFolderKind::sfWindows, registry)) + "system32\\", system);
}

}  // namespace
}  // namespace tarnwell::test
