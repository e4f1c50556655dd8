// The mail routes against a real SMTP server on loopback and recording
// desktop tools: what arrives, what a server without encryption never sees,
// and the order in which the routes fall back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "RecordingMailRoute.h"
#include "SmtpTestServer.h"
#include "TempDir.h"
#include "crashhandler/mail/DesktopMailRoutes.h"
#include "crashhandler/mail/MailtoLink.h"
#include "crashhandler/mail/SmtpRoute.h"

namespace tarnwell {
namespace {

using test::ReadFile;
using test::RecordingMailRoute;
using test::SmtpTestServer;

MailSettings SettingsFor(const SmtpTestServer& server, bool trustItsCertificate) {
  MailSettings settings;
  settings.recipient = "support@dolvin.example";
  settings.server = "127.0.0.1";
  settings.port = server.Port();
  settings.account = SmtpTestServer::kAccount;
  settings.password = Secret(SmtpTestServer::kPassword);
  if (trustItsCertificate) settings.caFile = server.Certificate().string();
  return settings;
}

MailMessage SampleMessage() {
  MailMessage message;
  message.from = "ada@example.org";
  message.to = "support@dolvin.example";
  message.subject = "Bug Report: tarnwell-updater";
  // A long line, a line that starts with a dot, and text beyond ASCII.
  message.body = "exception class    : EIdHTTPProtocolException\n.leading dot\n" + std::string(1200, 'x') +
                 "\nStra\xc3\x9f"
                 "e\n";
  std::string png("\x89PNG\r\n\x1a\n", 8);
  for (int i = 0; i < 70000; ++i) png += static_cast<char>(i * 7 % 256);
  message.attachments = {{"bugreport.txt", "text/plain", "earlier report\n\n" + message.body + "\n"},
                         {"screenshot.png", "image/png", png}};
  return message;
}

TEST(SmtpRoute, DeliversSubjectSenderBodyAndBothAttachmentsAfterStartTlsAndAuth) {
  SmtpTestServer server("starttls");
  SmtpRoute route(SettingsFor(server, true));
  const MailMessage message = SampleMessage();
  std::vector<SendStage> stages;
  ASSERT_TRUE(route.Send(message, [&](SendStage stage) { stages.push_back(stage); }));

  EXPECT_EQ(server.AuthLog(), "ok SmtpUser\n");
  ASSERT_EQ(server.Mails(), 1);
  EXPECT_EQ(server.EnvelopeSender(1), "ada@example.org");
  const auto parts = server.Parts(1);
  EXPECT_EQ(ReadFile(parts / "subject"), message.subject);
  EXPECT_EQ(ReadFile(parts / "from"), message.from);
  EXPECT_EQ(ReadFile(parts / "to"), message.to);
  EXPECT_EQ(ReadFile(parts / "body"), message.body);
  EXPECT_EQ(ReadFile(parts / "attachments" / "bugreport.txt"), message.attachments[0].bytes);
  EXPECT_TRUE(ReadFile(parts / "attachments" / "screenshot.png") == message.attachments[1].bytes);
  EXPECT_EQ(stages, (std::vector<SendStage>{SendStage::Connecting, SendStage::Authenticating, SendStage::SendingMail,
                                            SendStage::SendingAttachments, SendStage::Finalizing}));
}

// Neither a server without STARTTLS nor one whose certificate is not
// trusted gets to see the account or the password; the next route runs.
TEST(SmtpRoute, NoEncryptionNoCredentialsAndTheNextRouteRuns) {
  struct Case {
    const char* name;
    const char* mode;
    bool trusted;
  };
  for (const Case& c : {Case{"plain server", "plain", true}, Case{"untrusted certificate", "starttls", false}}) {
    SCOPED_TRACE(c.name);
    SmtpTestServer server(c.mode);
    std::vector<std::unique_ptr<MailRoute>> routes;
    routes.push_back(std::make_unique<SmtpRoute>(SettingsFor(server, c.trusted)));
    auto next = std::make_unique<RecordingMailRoute>(true);
    RecordingMailRoute& recorded = *next;
    routes.push_back(std::move(next));
    EXPECT_TRUE(SendThroughRoutes(SampleMessage(), routes, [](SendStage) {}));
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(server.AuthLog(), "");
    EXPECT_EQ(server.Mails(), 0);
  }
}

// SMTP (to a port nobody listens on), then xdg-email, then xdg-open with a
// mailto: link, each a recording script first on PATH.
TEST(MailRoutes, FallBackInOrderUntilOneSucceeds) {
  struct Case {
    const char* name;
    int xdgEmailExit;
    int xdgOpenExit;
    bool sent;
    const char* called;
  };
  for (const Case& c : {Case{"mail program takes it", 0, 0, true, "xdg-email\n"},
                        Case{"mail program fails", 1, 0, true, "xdg-email\nxdg-open\n"},
                        Case{"every route fails", 1, 1, false, "xdg-email\nxdg-open\n"}}) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    const auto bin = folder.Path() / "bin";
    std::filesystem::create_directories(bin);
    for (const auto& [tool, exitCode] :
         {std::pair{"xdg-email", c.xdgEmailExit}, std::pair{"xdg-open", c.xdgOpenExit}}) {
      const auto script = bin / tool;
      test::WriteFile(script, "#!/bin/sh\necho " + std::string(tool) + " >>'" + (folder.Path() / "calls").string() +
                                  "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >'" +
                                  (folder.Path() / tool).string() + ".args'\nexit " + std::to_string(exitCode) + "\n");
      std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

    MailSettings unreachable;
    unreachable.recipient = "support@dolvin.example";
    unreachable.server = "127.0.0.1";
    unreachable.port = test::FreeLoopbackPort();
    std::vector<std::unique_ptr<MailRoute>> routes;
    routes.push_back(std::make_unique<SmtpRoute>(unreachable));
    routes.push_back(std::make_unique<XdgEmailRoute>(folder.Path() / "attachments"));
    routes.push_back(std::make_unique<MailtoRoute>());
    const MailMessage message = SampleMessage();
    EXPECT_EQ(SendThroughRoutes(message, routes, [](SendStage) {}), c.sent);
    setenv("PATH", oldPath.c_str(), 1);

    EXPECT_EQ(ReadFile(folder.Path() / "calls"), c.called);
    const auto attachments = folder.Path() / "attachments";
    // The report travels as the attachment only, never on the command line.
    EXPECT_EQ(ReadFile(folder.Path() / "xdg-email.args"),
              "--utf8\n--subject\n" + message.subject + "\n--body\nThe bug report is attached (bugreport.txt).\n" +
                  "\n--attach\n" +
                  (attachments / "bugreport.txt").string() + "\n--attach\n" +
                  (attachments / "screenshot.png").string() + "\n" + message.to + "\n");
    EXPECT_TRUE(ReadFile(attachments / "screenshot.png") == message.attachments[1].bytes);
    EXPECT_EQ(ReadFile(attachments / "bugreport.txt"), message.attachments[0].bytes);
    EXPECT_EQ(std::filesystem::status(attachments / "bugreport.txt").permissions(), std::filesystem::perms::owner_read |
                                                                                      std::filesystem::perms::owner_write);
    if (std::string(c.called).find("xdg-open") != std::string::npos) {
      EXPECT_EQ(ReadFile(folder.Path() / "xdg-open.args"), MailtoLink(message) + "\n");
    }
  }
}

// Attachments are written into the user's own folder, never through a link
// and never into a folder others may write.
TEST(XdgEmailRoute, AttachmentsNeverGoThroughALinkOrIntoAFolderOthersMayWrite) {
  struct Case {
    const char* name;
    bool openToOthers;
    bool sent;
  };
  for (const Case& c : {Case{"a link planted at the attachment's name", false, true},
                        Case{"the attachments folder is writable by others", true, false}}) {
    SCOPED_TRACE(c.name);
    test::TempDir folder;
    const auto bin = folder.Path() / "bin";
    std::filesystem::create_directories(bin);
    test::WriteFile(bin / "xdg-email", "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(bin / "xdg-email", std::filesystem::perms::owner_all);
    const auto attachments = folder.Path() / "attachments";
    std::filesystem::create_directories(attachments);
    const auto victim = folder.WriteFile(".bashrc", "mine");
    std::filesystem::create_symlink(victim, attachments / "bugreport.txt");
    if (c.openToOthers) std::filesystem::permissions(attachments, std::filesystem::perms::all);

    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(XdgEmailRoute(attachments).Send(SampleMessage(), [](SendStage) {}), c.sent);
    testing::internal::GetCapturedStderr();
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(ReadFile(victim), "mine");
    EXPECT_EQ(std::filesystem::is_symlink(attachments / "bugreport.txt"), !c.sent);
  }
}

// A server that accepts and then says nothing, and mail tools that never
// end: each route fails after its time limit and the next one runs.
TEST(MailRoutes, ARouteThatHangsFailsAfterItsTimeLimitAndTheNextRuns) {
  constexpr std::chrono::milliseconds kLimit(300);
  SmtpTestServer server("silent");
  test::TempDir folder;
  const auto bin = folder.Path() / "bin";
  std::filesystem::create_directories(bin);
  for (const char* tool : {"xdg-email", "xdg-open"}) {
    const auto script = bin / tool;
    test::WriteFile(script, "#!/bin/sh\necho " + std::string(tool) + " >>'" + (folder.Path() / "calls").string() +
                                "'\nexec sleep 600\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  const std::string oldPath = std::getenv("PATH");
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

  std::vector<std::unique_ptr<MailRoute>> routes;
  routes.push_back(std::make_unique<SmtpRoute>(SettingsFor(server, true), kLimit));
  routes.push_back(std::make_unique<XdgEmailRoute>(folder.Path() / "attachments", kLimit));
  routes.push_back(std::make_unique<MailtoRoute>(kLimit));
  auto last = std::make_unique<RecordingMailRoute>(true);
  RecordingMailRoute& recorded = *last;
  routes.push_back(std::move(last));
  const bool sent = SendThroughRoutes(SampleMessage(), routes, [](SendStage) {});
  setenv("PATH", oldPath.c_str(), 1);

  EXPECT_TRUE(sent);
  EXPECT_EQ(ReadFile(folder.Path() / "calls"), "xdg-email\nxdg-open\n");
  EXPECT_EQ(recorded.calls, 1);
  EXPECT_EQ(server.Mails(), 0);
}

}  // namespace
}  // namespace tarnwell
