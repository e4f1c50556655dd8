// The administrator's crash mail configuration: read when it is safe,
// ignored entirely when others could have written it, refused whole when
// any line of it is wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "TempDir.h"
#include "crashhandler/mail/MailConfig.h"

namespace tarnwell {
namespace {

// Configuration texts are written to a temporary folder with a chosen mode and loaded through
// LoadMailSettings, or handed straight to ParseMailConfig where only the syntax matters. The
// loader returns usable settings either way: the file's values or the build defaults, with a
// refusal text when a line is wrong. The parser fills the settings it is given, returns its
// refusal as an optional and asks a callback about the named CA file, so it can be tested without
// one on disk.
std::string FileNaming(const std::filesystem::path& caFile) {
  return "# deployment\n"
         "recipient = bugs@vendor.example\n"
         "smtp_server=smtp.vendor.example\n"
         "smtp_port = 587\n"
         "smtp_account = reporter\n"
         "smtp_password = pa ss=word\n"
         "smtp_security = tls\n"
         "smtp_ca_file = " +
         caFile.string() + "\n";
}

// Serves both the ignored and the refused file. The refusal text is left to the caller, because it
// is what tells the two apart.
void ExpectBuildDefaults(const MailSettings& settings) {
  EXPECT_EQ(settings.recipient, "support@dolvin.example");
  EXPECT_EQ(settings.server, "mail.dolvin.example");
  EXPECT_EQ(settings.port, 25);
  EXPECT_EQ(settings.account, "SmtpUser");
  EXPECT_TRUE(settings.password.Empty());
  EXPECT_EQ(settings.security, SmtpSecurity::StartTls);
  EXPECT_EQ(settings.caFile, "");
}

TEST(MailConfig, TheFileReplacesTheBuildDefaultsOnlyWhenNobodyElseCanWriteIt) {
  struct Case {
    const char* name;
    mode_t mode;
    bool taken;
  };
  // The write bits for group and others decide: 0644 & 022 is 0 and the file is taken, while 0660
  // & 022 is 020 and 0606 & 022 is 002, so those are ignored.
  for (const Case& c : {Case{"owner only", 0600, true}, Case{"readable by all", 0644, true},
                        Case{"group-writable", 0660, false}, Case{"world-writable", 0606, false}}) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    // The file has to exist, because a smtp_ca_file that does not would refuse the whole
    // configuration even with a good mode.
    const auto caFile = folder.WriteFile("vendor.pem");
    const auto file = folder.WriteFile("crash-mail.conf", FileNaming(caFile));
    // Set after writing, since chmod is not narrowed by the umask as the mode of a newly created
    // file is.
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    const MailSettings settings = LoadMailSettings(file);
    if (c.taken) {
      EXPECT_EQ(settings.recipient, "bugs@vendor.example");
      EXPECT_EQ(settings.server, "smtp.vendor.example");
      EXPECT_EQ(settings.port, 587);
      EXPECT_EQ(settings.account, "reporter");
      // The value keeps its inner blank and its second equals sign, so the key ends at the first
      // one. Comparing inside EXPECT_TRUE keeps the password out of a failure message, where
      // EXPECT_EQ would print it.
      EXPECT_TRUE(std::string(settings.password.Reveal()) == "pa ss=word");
      EXPECT_EQ(settings.security, SmtpSecurity::ImplicitTls);
      EXPECT_EQ(settings.caFile, caFile.string());
      EXPECT_EQ(settings.refusal, "");
    } else {
      ExpectBuildDefaults(settings);
    }
  }
}

TEST(MailConfig, WithoutAFileTheBuildDefaultsStandAndThereIsNoPassword) {
  test::TempDir folder;
  const MailSettings settings = LoadMailSettings(folder.Path() / "missing.conf");
  EXPECT_EQ(settings.server, "mail.dolvin.example");
  EXPECT_EQ(settings.port, 25);
  EXPECT_TRUE(settings.password.Empty());
  EXPECT_EQ(settings.refusal, "");
}

TEST(MailConfig, CommentsStartAtAHashAfterABlank) {
  struct Case {
    const char* line;
    // A pointer to member lets each row name the field its line sets; settings.*c.field reads it
    // below.
    std::string MailSettings::*field;
    const char* value;
  };
  // A space or a tab before the hash starts a comment. In "team#2" the hash follows an m, so it
  // belongs to the value.
  for (const Case& c : {Case{"smtp_server = a.example   # the relay", &MailSettings::server, "a.example"},
                        Case{"smtp_server = a.example\t# the relay", &MailSettings::server, "a.example"},
                        Case{"smtp_account = team#2", &MailSettings::account, "team#2"},
                        Case{"  # smtp_account = nobody", &MailSettings::account, ""}}) {
    SCOPED_TRACE(c.line);
    MailSettings settings;
    EXPECT_EQ(ParseMailConfig(c.line, settings, [](const std::string&) { return true; }), std::nullopt);
    EXPECT_EQ(settings.*c.field, c.value);
  }
  MailSettings settings;
  // Two lines in one text: the first comment must end at its newline, or the port after it would
  // be lost.
  ASSERT_EQ(ParseMailConfig("smtp_security = tls        # or: starttls\nsmtp_port = 465 # implicit TLS", settings,
                            [](const std::string&) { return true; }),
            std::nullopt);
  EXPECT_EQ(settings.security, SmtpSecurity::ImplicitTls);
  EXPECT_EQ(settings.port, 465);
}

TEST(MailConfig, AWrongLineRefusesTheWholeFileAndSaysWhy) {
  test::TempDir folder;
  struct Case {
    const char* line;
    const char* reason;
  };
  for (const Case& c : {Case{"smtp_securty = tls", "line 3: unknown key \"smtp_securty\""},
                        Case{"smtp_security = ssl", "line 3: smtp_security \"ssl\" is neither starttls nor tls"},
                        Case{"smtp_security = TLS", "line 3: smtp_security \"TLS\" is neither starttls nor tls"},
                        Case{"smtp_port = 0", "line 3: smtp_port \"0\" is not a port number (1-65535)"},
                        Case{"smtp_port = 65536", "line 3: smtp_port \"65536\" is not a port number (1-65535)"},
                        Case{"smtp_port = 25x", "line 3: smtp_port \"25x\" is not a port number (1-65535)"},
                        Case{"smtp_port = ", "line 3: smtp_port \"\" is not a port number (1-65535)"},
                        Case{"smtp_ca_file = /nonexistent/ca.pem",
                             "line 3: smtp_ca_file \"/nonexistent/ca.pem\" does not exist"},
                        Case{"smtp_server mail.example", "line 3: not a \"key = value\" setting"}}) {
    SCOPED_TRACE(c.line);
    // Good lines around the wrong one: none of them is taken either.
    const auto file = folder.WriteFile("crash-mail.conf", std::string("smtp_server = relay.example\n"
                                                                      "smtp_password = secret\n") +
                                                              c.line + "\nrecipient = bugs@vendor.example\n");
    // With this mode the file cannot be ignored for its permissions, so a refusal has to come from
    // its text.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const MailSettings settings = LoadMailSettings(file);
    // The server and password stand before the wrong line, so values already read must not remain
    // either.
    ExpectBuildDefaults(settings);
    EXPECT_EQ(settings.refusal, file.string() + ": " + c.reason);
  }
}

// The example an administrator copies from the README.
std::string ReadmeExample() {
  std::ifstream readme(std::filesystem::path(TARNWELL_SOURCE_DIR) / "README.md");
  std::string line;
  bool inSection = false;
  std::string example;
  while (std::getline(readme, line)) {
    // Each heading of this level switches the flag on or off, so the section ends at the next one.
    if (line.starts_with("### ")) inSection = line == "### Mailing bug reports";
    if (!inSection) continue;
    if (line.starts_with("    ")) {
      // Removes the four blanks that mark a Markdown code block and puts back the newline that
      // getline took.
      example += line.substr(4) + "\n";
    } else if (!example.empty()) {
      // The first line that is not indented ends the example, an empty one included, so a later
      // block is not added and the example itself must have no empty lines.
      break;
    }
  }
  return example;
}

TEST(MailConfig, TheReadmeExampleParsesToTheValuesItShows) {
  const std::string example = ReadmeExample();
  // An unreadable README or a renamed heading gives an empty example, which would otherwise parse
  // without a refusal.
  ASSERT_NE(example.find("smtp_server"), std::string::npos) << "no example found in README.md";
  MailSettings settings;
  std::vector<std::string> checked;
  // Records the path and accepts it, so the example's certificate need not exist on the machine
  // running the test.
  const auto refusal = ParseMailConfig(example, settings, [&](const std::string& caFile) {
    checked.push_back(caFile);
    return true;
  });
  ASSERT_EQ(refusal, std::nullopt);
  EXPECT_EQ(settings.recipient, "support@dolvin.example");
  EXPECT_EQ(settings.server, "mail.dolvin.example");
  EXPECT_EQ(settings.port, 25);
  EXPECT_EQ(settings.account, "SmtpUser");
  EXPECT_TRUE(std::string(settings.password.Reveal()) == "the account's password");
  EXPECT_EQ(settings.security, SmtpSecurity::StartTls);
  EXPECT_EQ(settings.caFile, "/etc/ssl/certs/dolvin-mail.pem");
  // The one-element list shows that the callback was asked once.
  EXPECT_EQ(checked, std::vector<std::string>{"/etc/ssl/certs/dolvin-mail.pem"});
}

}  // namespace
}  // namespace tarnwell
