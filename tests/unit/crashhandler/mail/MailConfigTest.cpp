// The administrator's crash mail configuration: read when it is safe,
// ignored entirely when others could have written it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempDir.h"
#include "crashhandler/mail/MailConfig.h"

namespace tarnwell {
namespace {

constexpr const char* kFile =
    "# deployment\n"
    "recipient = bugs@vendor.example\n"
    "smtp_server=smtp.vendor.example\n"
    "smtp_port = 587\n"
    "smtp_account = reporter\n"
    "smtp_password = pa ss=word\n"
    "smtp_security = tls\n"
    "smtp_ca_file = /etc/ssl/vendor.pem\n";

TEST(MailConfig, TheFileReplacesTheBuildDefaultsOnlyWhenNobodyElseCanWriteIt) {
  struct Case {
    const char* name;
    mode_t mode;
    bool taken;
  };
  for (const Case& c : {Case{"owner only", 0600, true}, Case{"readable by all", 0644, true},
                        Case{"group-writable", 0660, false}, Case{"world-writable", 0606, false}}) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    const auto file = folder.WriteFile("crash-mail.conf", kFile);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    const MailSettings settings = LoadMailSettings(file);
    if (c.taken) {
      EXPECT_EQ(settings.recipient, "bugs@vendor.example");
      EXPECT_EQ(settings.server, "smtp.vendor.example");
      EXPECT_EQ(settings.port, 587);
      EXPECT_EQ(settings.account, "reporter");
      EXPECT_TRUE(std::string(settings.password.Reveal()) == "pa ss=word");
      EXPECT_EQ(settings.security, SmtpSecurity::ImplicitTls);
      EXPECT_EQ(settings.caFile, "/etc/ssl/vendor.pem");
    } else {
      EXPECT_EQ(settings.recipient, "support@dolvin.example");
      EXPECT_EQ(settings.server, "mail.dolvin.example");
      EXPECT_EQ(settings.port, 25);
      EXPECT_EQ(settings.account, "SmtpUser");
      EXPECT_TRUE(settings.password.Empty());
      EXPECT_EQ(settings.security, SmtpSecurity::StartTls);
    }
  }
}

TEST(MailConfig, WithoutAFileTheBuildDefaultsStandAndThereIsNoPassword) {
  test::TempDir folder;
  const MailSettings settings = LoadMailSettings(folder.Path() / "missing.conf");
  EXPECT_EQ(settings.server, "mail.dolvin.example");
  EXPECT_EQ(settings.port, 25);
  EXPECT_TRUE(settings.password.Empty());
}

}  // namespace
}  // namespace tarnwell
