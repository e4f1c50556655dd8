// Save and Mail once for both front-ends: each front-end's decisions (which
// chosen files are refused, whether a screenshot is offered) and the texts
// the flows show, through a front-end that records what it is asked.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "RecordingMailRoute.h"
#include "TempDir.h"
#include "crashhandler/actions/ReportFlow.h"
#include "crashhandler/actions/ReportFrontEnd.h"

namespace tarnwell {
namespace {

// Each table row scripts a RecordingFrontEnd, builds a ReportContext on a temporary folder and
// runs Mail or Save of a ReportFlow once. The flow asks the front-end for the assistant's output,
// a file or a yes, and what it shows lands in one list of lines, so the whole dialogue can be
// compared in order. Mails go to recording routes whose success is fixed by a list of booleans,
// and saved files are read back from the folder. Script and context must be complete before the
// flow runs.
const std::string kReport =
    "date/time          : 2026-01-01, 00:00:00\n"
    "exception class    : EIdHTTPProtocolException\n"
    "-- modules: list of loaded modules --\n"
    "  /usr/bin/tarnwell-updater\n";

using test::RecordingMailRoute;

// Answers from a script and keeps, in order, every stage, notice, failure
// and replace question as a line.
class RecordingFrontEnd : public ReportFrontEnd {
 public:
  SaveChecks checks;
  // An empty optional plays a cancelled assistant; the default is one that was completed with
  // nothing entered.
  std::optional<AssistantOutput> output = AssistantOutput{};
  std::deque<std::filesystem::path> files;  // the answers to the file question; then it is cancelled
  bool replace = false;
  // One entry for each run of the assistant, so comparing the whole vector also proves how often
  // it was opened.
  std::vector<bool> screenshotOffered;
  std::vector<std::string> shown;

  SaveChecks ChosenFileChecks() const override { return checks; }
  std::optional<AssistantOutput> RunAssistant(const crashsettings::AssistantInfo&, const ContactMemory&,
                                              bool withScreenshot) override {
    screenshotOffered.push_back(withScreenshot);
    return output;
  }
  std::optional<std::filesystem::path> AskSaveFile(const std::string&) override {
    // Running out of answers counts as cancelling, which also ends a flow that asks again after
    // every refusal.
    if (files.empty()) return std::nullopt;
    auto file = files.front();
    files.pop_front();
    return file;
  }
  bool AskReplace(const std::filesystem::path& file) override {
    // Only the file name is kept, because the temporary folder differs from run to run.
    shown.push_back("replace " + file.filename().string() + "?");
    return replace;
  }
  bool ShowSending(const std::function<bool(const StageReport&)>& send) override {
    // Runs the sending at once, inside this call, and passes its result on unchanged. Stages are
    // recorded by their enum number, so the first one reads "stage 0".
    return send([this](SendStage stage) { shown.push_back("stage " + std::to_string(static_cast<int>(stage))); });
  }
  void ShowFailure(const std::string& text) override { shown.push_back("failure: " + text); }
  void ShowNotice(const std::string& text) override { shown.push_back("notice: " + text); }
};

// The route factory keeps a reference to sent and the pointer made, so both must outlive the
// context and the flow that takes it; routes is copied. The counter counts calls of the factory,
// not routes: {false, true} yields two routes but adds 1.
ReportContext Context(const test::TempDir& dir, std::vector<MailMessage>& sent, std::vector<bool> routes,
                      int* made = nullptr) {
  return ReportContext{
      "tarnwell-updater", kReport, std::nullopt, dir.Path() / "user", "support@dolvin.example", [&sent, routes, made] {
        if (made != nullptr) ++*made;
        std::vector<std::unique_ptr<MailRoute>> routesMade;
        for (const bool succeeds : routes) {
          routesMade.push_back(std::make_unique<RecordingMailRoute>(succeeds, &sent));
        }
        return routesMade;
      }};
}

TEST(ReportFlowTest, MailAttachesTheScreenshotOnlyWhenTheAssistantSaysSo) {
  const std::vector<unsigned char> png = {0x89, 'P', 'N', 'G'};
  struct MailCase {
    const char* name;
    bool cancelled;
    bool attach;
    std::vector<bool> routes;
    bool sent;
    std::size_t attachments;
    std::vector<std::string> shown;
  };
  // Stage 1 is reported once for each route tried, so {false, true} shows 0, 1, 1 before the
  // notice.
  const MailCase cases[] = {
      {"attached",
       false,
       true,
       {true},
       true,
       2,
       {"stage 0", "stage 1", "notice: The bug report was handed on for sending."}},
      {"taken but not attached, the second route",
       false,
       false,
       {false, true},
       true,
       1,
       {"stage 0", "stage 1", "stage 1", "notice: The bug report was handed on for sending."}},
      {"every route fails",
       false,
       true,
       {false},
       false,
       2,
       {"stage 0", "stage 1", "failure: A problem occurred sending the bug report."}},
      {"cancelled", true, true, {true}, false, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    std::vector<MailMessage> sent;
    int made = 0;
    RecordingFrontEnd frontEnd;
    if (c.cancelled) {
      frontEnd.output.reset();
    } else {
      frontEnd.output->contactEmail = "ada@example.org";
      frontEnd.output->attachScreenshot = c.attach;
      // The picture is there in both settings of attachScreenshot, so only the flag decides
      // between one attachment and two.
      frontEnd.output->screenshotPng = png;
    }
    ReportFlow flow(Context(dir, sent, c.routes, &made), frontEnd);
    EXPECT_EQ(flow.Mail(), c.sent);
    // Holds for the cancelled case as well, since the offer is made when the assistant opens,
    // before its answer is known.
    EXPECT_EQ(frontEnd.screenshotOffered, std::vector<bool>{true});
    EXPECT_EQ(frontEnd.shown, c.shown);
    EXPECT_EQ(made, c.cancelled ? 0 : 1) << "the routes are made when a mail is sent";
    if (c.cancelled) continue;
    // A failing route records the message too, so there is one entry per route tried: {false,
    // true} leaves two, and back() is what the last route received. The assertion also guards
    // back() against an empty list.
    ASSERT_EQ(sent.size(), c.routes.size());
    EXPECT_EQ(sent.back().from, "ada@example.org");
    ASSERT_EQ(sent.back().attachments.size(), c.attachments);
    // The report is always the first attachment and the picture the second, byte for byte as the
    // assistant gave it.
    if (c.attachments == 2) {
      EXPECT_EQ(sent.back().attachments[1].bytes, std::string(png.begin(), png.end()));
    }
  }
}

TEST(ReportFlowTest, SaveRefusesOnlyTheFilesItsFrontEndLeavesToIt) {
  struct SaveCase {
    const char* name;
    ReportFrontEnd::SaveChecks checks;
    bool replace;
    std::vector<std::string> answers;  // names in the folder; "" is the bug report file
    bool saved;
    const char* savedTo;  // "" when nothing is written
    std::vector<std::string> shown;
  };
  // The second case runs through four answers: the report file and the folder are refused with a
  // notice, old.txt is declined at the replace question, and new.txt is written. An @ in a text
  // stands for the case's folder, which is not known until the case runs.
  const SaveCase cases[] = {
      {"a file dialog: the bug report file may be chosen and replaced",
       {},
       true,
       {""},
       true,
       "bugreport.txt",
       {"replace bugreport.txt?", "notice: The bug report was saved to @bugreport.txt."}},
      {"typed: the bug report file, a folder and a kept file asked again",
       {.refuseBugReportFile = true, .refuseFolder = true},
       false,
       {"", "sub", "old.txt", "new.txt"},
       true,
       "new.txt",
       {"notice: That is the bug report file itself, which holds the report already.",
        "notice: @sub is a folder; please name a file.", "replace old.txt?",
        "notice: The bug report was saved to @new.txt."}},
      {"cancelled at the file question", {}, false, {}, false, "", {}},
      {"unwritable",
       {},
       false,
       {"missing/saved.txt"},
       false,
       "",
       {"failure: The bug report could not be saved to @missing/saved.txt: No such file or directory"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // This file exists before the flow starts, so choosing it in the first case has to raise the
    // replace question.
    const auto reportFile = dir.WriteFile("bugreport.txt", kReport + "\n");
    dir.WriteFile("old.txt", "old");
    std::filesystem::create_directory(dir.Path() / "sub");
    std::vector<MailMessage> sent;
    ReportContext context = Context(dir, sent, {});
    // Has to be set before the context is moved into the flow; it is how the flow can tell that a
    // chosen file is the bug report file.
    context.reportFile = reportFile;
    RecordingFrontEnd frontEnd;
    frontEnd.checks = c.checks;
    frontEnd.replace = c.replace;
    frontEnd.output->contactEmail = "ada@example.org";
    for (const auto& answer : c.answers) frontEnd.files.push_back(answer.empty() ? reportFile : dir.Path() / answer);
    ReportFlow flow(std::move(context), frontEnd);
    EXPECT_EQ(flow.Save(), c.saved);
    // Save opens the assistant once, like Mail, but without offering a screenshot.
    EXPECT_EQ(frontEnd.screenshotOffered, std::vector<bool>{false});
    std::vector<std::string> expected;
    const std::string folder = dir.Path().string() + "/";
    for (std::string line : c.shown) {
      // Works on a copy of the row's text and replaces the first @ only, so a text may hold just
      // one.
      if (const auto at = line.find('@'); at != std::string::npos) line.replace(at, 1, folder);
      expected.push_back(line);
    }
    EXPECT_EQ(frontEnd.shown, expected);
    // In the second case this proves that answering no to the replace question left the old
    // contents alone.
    EXPECT_EQ(test::ReadFile(dir.Path() / "old.txt"), "old");
    if (*c.savedTo == '\0') continue;
    const std::string written = test::ReadFile(dir.Path() / c.savedTo);
    // Report() is asked after saving, so it already holds the contact entered in the assistant;
    // the file adds one newline.
    EXPECT_EQ(written, flow.Report() + "\n");
    EXPECT_NE(written.find("contact email      : ada@example.org\n"), std::string::npos) << written;
    // Owner only, also where it replaced a file that others could read.
    EXPECT_EQ(std::filesystem::status(dir.Path() / c.savedTo).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
}

}  // namespace
}  // namespace tarnwell
