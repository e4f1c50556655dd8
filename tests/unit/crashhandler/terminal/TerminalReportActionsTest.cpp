// Save and Mail from the terminal's full box, answered line by line through a pipe.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PipedTerminal.h"
#include "RecordingMailRoute.h"
#include "TempDir.h"
#include "crashhandler/terminal/TerminalReportActions.h"

namespace tarnwell {
namespace {

// Scripted answers go into a PipedTerminal, TerminalReportActions runs Mail or Save on its
// session, and the test then looks at the text shown, the messages the recording routes received
// and the files in the temporary folder. An answer string is a whole dialogue, one line per
// question in the order asked, so a question added, dropped or moved in the forms shifts the
// answers after it. The same folder serves as the contact memory, which is opened again at the
// end.
const std::string kReport =
    "date/time          : 2026-01-01, 00:00:00\n"
    "exception class    : EIdHTTPProtocolException\n"
    "exception message  : HTTP/1.1 500 Internal Server Error\n"
    "-- modules: list of loaded modules --\n"
    "  /usr/bin/tarnwell-updater\n";

using test::PipedTerminal;
using test::RecordingMailRoute;

// The route factory refers to sent, which must therefore outlive the actions; the list of routes
// is copied into it.
ReportContext Context(const test::TempDir& dir, std::vector<MailMessage>& sent, std::vector<bool> routes) {
  return ReportContext{
      "tarnwell-updater", kReport, std::nullopt, dir.Path(), "support@dolvin.example", [&sent, routes] {
        std::vector<std::unique_ptr<MailRoute>> made;
        for (const bool succeeds : routes) made.push_back(std::make_unique<RecordingMailRoute>(succeeds, &sent));
        return made;
      }};
}

// Name, address (asked again until it is one), Remember, Continue; the text
// and an empty line, Continue.
const std::string kFilledIn = "Ada\nada at example\nada@example.org\ny\n\nIt broke.\n\n\n";

TEST(TerminalReportActionsTest, MailTriesTheRoutesInOrderWithTheAssistantsOutput) {
  struct MailCase {
    const char* name;
    std::string answers;
    std::vector<bool> routes;
    bool sent;
    std::size_t tried;
    const char* shown;
  };
  const MailCase cases[] = {
      {"the second route takes it",
       kFilledIn,
       {false, true},
       true,
       2,
       "Sending bug report...\nPreparing attachments...\nConnecting to server...\n"},
      {"every route fails", kFilledIn, {false, false}, false, 2, "\nA problem occurred sending the bug report.\n"},
      {"Cancel on the details form sends nothing",
       "Ada\nada@example.org\nn\n\nIt broke.\n\ncancel\n",
       {true},
       false,
       0,
       "Cancelled: nothing is sent or saved.\n"},
      {"the end of input in the contact form sends nothing", "Ada\n", {true}, false, 0, "Cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // The full input is fixed before the dialogue starts. With only "Ada" given, the next question
    // meets the end of input, which counts as cancelling.
    PipedTerminal terminal(c.answers);
    std::vector<MailMessage> sent;
    TerminalReportActions actions(Context(dir, sent, c.routes), terminal.Session());
    EXPECT_EQ(actions.Mail(), c.sent);
    const std::string shown = terminal.Shown();
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
    // Routes that fail record the message as well, so {false, false} counts 2. The assertion stops
    // the test before back() could be called on an empty list.
    ASSERT_EQ(sent.size(), c.tried) << shown;
    if (c.tried == 0) continue;
    // The rows that get this far use kFilledIn, whose second line is not an address, so the
    // question has to come again with this hint.
    EXPECT_NE(shown.find("Your Email Address: An e-mail address is needed here"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Send Assistant: Screenshot Configuration\nNo screenshot"), std::string::npos) << shown;
    const MailMessage& mail = sent.back();
    EXPECT_EQ(mail.from, "ada@example.org");
    EXPECT_EQ(mail.subject, "Bug Report: tarnwell-updater");
    // The contact follows directly on the last header item, so it was put into the header and not
    // after the modules section.
    EXPECT_NE(mail.body.find("exception message  : HTTP/1.1 500 Internal Server Error\ncontact name       : Ada\n"),
              std::string::npos)
        << mail.body;
    EXPECT_NE(mail.body.find("-- error details --\n  It broke.\n"), std::string::npos) << mail.body;
    ASSERT_EQ(mail.attachments.size(), 1u) << "no screenshot without a display";
    EXPECT_EQ(mail.attachments[0].name, "bugreport.txt");
    // The attached report is the mail's body again, with two newlines more at its end.
    EXPECT_EQ(mail.attachments[0].bytes, mail.body + "\n\n");
    EXPECT_TRUE(ContactMemory(dir.Path()).Recall().has_value()) << "Remember was answered Yes";
  }
}

TEST(TerminalReportActionsTest, SaveWritesTheChosenFileButNeverOverTheBugReportFile) {
  test::TempDir dir;
  const auto reportFile = dir.WriteFile("bugreport.txt", kReport + "\n");
  const auto chosen = dir.Path() / "saved.txt";
  // Nothing typed for the required text, so only Skip is left; the bug
  // report file refused, then a new file.
  PipedTerminal terminal("Ada\nada@example.org\n\n\n\nskip\n" + reportFile.string() + "\n" + chosen.string() + "\n");
  std::vector<MailMessage> sent;
  ReportContext context = Context(dir, sent, {});
  // Set before the move, since the first file answer can be refused only if the actions know which
  // file holds the report.
  context.reportFile = reportFile;
  TerminalReportActions actions(std::move(context), terminal.Session());
  // Still true after a refused file: the question is asked again and the second answer is written.
  EXPECT_TRUE(actions.Save());
  const std::string shown = terminal.Shown();
  EXPECT_NE(shown.find("Skip/Cancel: Skip"), std::string::npos) << shown;
  EXPECT_NE(shown.find("That is the bug report file itself"), std::string::npos) << shown;
  const std::string saved = test::ReadFile(chosen);
  EXPECT_NE(saved.find("exception class    : EIdHTTPProtocolException\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("contact email      : ada@example.org\n"), std::string::npos) << saved;
  // The section is missing altogether, heading included, when its form is skipped.
  EXPECT_EQ(saved.find("error details"), std::string::npos) << "the details form was skipped";
  // The third line of the answers is empty, which leaves Remember at its default; in kFilledIn it
  // is answered with y.
  EXPECT_FALSE(ContactMemory(dir.Path()).Recall().has_value()) << "Remember was left at No";
}

}  // namespace
}  // namespace tarnwell
