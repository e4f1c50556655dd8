/*
 * Runs the whole update check against scripted doubles for the service, dialogs, clock, message
 * pump and shell, with real files in a temporary folder. A check sends a fingerprint of the first
 * existing file; a URL in reply leads to a download, the removal of older files and a launch,
 * while an empty reply leads to the exists dialog or, in a silent run, to nothing. Tests script
 * replies and files first, then call Make, then start the check, and use pump callbacks to act in
 * the middle of a download. The rule behind most cases is that older files go only after a
 * complete download.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "WorkflowDoubles.h"
#include "platform/FileStream.h"
#include "utils/UrlDecode.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;

// The file name is taken from the decoded URL: "New%20Fw.bin" becomes "New Fw.bin", which
// NewFile() expects.
constexpr const char* kNewUrl = "http://127.0.0.1/fw/New%20Fw.bin";
// Button numbers belong to their own dialog: 100 cancels in the download dialog but runs the
// existing file in the exists dialog.
constexpr int kCancelDownloadButton = 100;
constexpr int kRunExistingButton = 100;
constexpr int kRedownloadButton = 101;
constexpr int kExistsCancelButton = 102;

// A firmware folder with two older files and a service that offers a new one.
struct UpdateRig : WorkflowRig {
  UpdateRig() {
    fs::create_directories(FirmwareFolder());
    WriteFile(Folder() / "A-old.bin", "old");
    WriteFile(Folder() / "b-older.bin", "older");
    clock.tick = 100000;
    clock.stepPerReading = 1000;  // every work event refreshes
    // Two blocks of three bytes make a six-byte body. No size is announced unless a test sets one.
    http.transfer.blocks = {"abc", "def"};
  }
  fs::path Folder() const { return FirmwareFolder(); }
  std::string NewFile() const { return FirmwareFolder() + "New Fw.bin"; }
  ScriptedTaskDialog& DownloadDialog() { return *dialogs.downloadDialog; }
};

// The order matters, because FolderNames results are compared as whole vectors. Uppercase sorts
// before lowercase, so "New Fw.bin" falls between these two.
const std::vector<std::string> kOlderFiles{"A-old.bin", "b-older.bin"};

TEST(UpdateCheck, DownloadsTheNewFileDeletesTheOlderOnesAndLaunchesIt) {
  UpdateRig rig;
  rig.http.replies = {kNewUrl};
  auto app = rig.Make();

  app->CheckForUpdate();

  // The fingerprint of A-old.bin ("old"), the first file in name order.
  EXPECT_EQ(rig.http.queryUrls, std::vector<std::string>{rig.serviceUrl + "149603e6c03516362a8da23f624db945"});
  EXPECT_EQ(rig.http.downloadUrls, std::vector<std::string>{kNewUrl});
  EXPECT_EQ(FolderNames(rig.Folder()), std::vector<std::string>{"New Fw.bin"});
  EXPECT_EQ(ReadFile(rig.NewFile()), "abcdef");
  EXPECT_EQ(rig.shell.opened, std::vector<std::string>{rig.NewFile()});
  // With no announced size the dialog stays up, bar full, until the end of the run.
  EXPECT_TRUE(rig.DownloadDialog().WindowExists());
  EXPECT_TRUE(rig.DownloadDialog().doubleBuffered);
  EXPECT_EQ(rig.DownloadDialog().ModalResult(), kResultSelfClosed);
  EXPECT_EQ(rig.DownloadDialog().ProgressPosition(), 100);
  // A completed run pauses once, for 500; the cancel test expects no pause at all.
  EXPECT_EQ(rig.clock.sleeps, std::vector<std::uint32_t>{500});
  // The query client lives through the download and goes with its RequestUpdate.
  EXPECT_EQ(rig.http.aliveAtDownload, std::vector<int>{2});
  // Only Downloader is left, since it lives as long as the workflow.
  EXPECT_EQ(rig.http.alive, 1);
}

TEST(UpdateCheck, TheSelfCloseAtTheFullBarStillCountsAsComplete) {
  UpdateRig rig;
  rig.http.replies = {kNewUrl};
  // Six announced bytes equal the two blocks of three, so the bar reaches 100 percent with the
  // last block and the dialog closes itself. That close must not be mistaken for a cancel, which
  // would drop the finished file.
  rig.http.transfer.announced = 6;
  auto app = rig.Make();
  int disconnectsAtEnd = -1;
  // Sampled in the pump because the end of the read disconnects as well; a count taken after the
  // run could not show that the close handler had done it.
  rig.pump.atPump[2] = [&] { disconnectsAtEnd = rig.http.downloader->disconnects; };

  app->CheckForUpdate();

  EXPECT_EQ(disconnectsAtEnd, 1);  // the close handler, inside the refresh at 100 percent
  EXPECT_FALSE(rig.DownloadDialog().WindowExists());
  EXPECT_EQ(ReadFile(rig.NewFile()), "abcdef");
  EXPECT_EQ(FolderNames(rig.Folder()), std::vector<std::string>{"New Fw.bin"});
  EXPECT_EQ(rig.shell.opened, std::vector<std::string>{rig.NewFile()});
}

TEST(UpdateCheck, AnEmptyBodyFailsAndChangesNothing) {
  UpdateRig rig;
  WriteFile(rig.NewFile(), "previous version");
  rig.http.replies = {kNewUrl};
  // The transfer succeeds but delivers no bytes, so this is a different failure from a broken
  // connection. It has to be noticed before the target is replaced and before the older files are
  // deleted, or the folder would be left with an empty file.
  rig.http.transfer.blocks.clear();
  auto app = rig.Make();

  try {
    app->CheckForUpdate();
    FAIL() << "no exception";
  } catch (const EEmptyFirmwareFile& e) {
    EXPECT_EQ(e.Message(), "The update service sent an empty firmware file.");
  }
  EXPECT_EQ(FolderNames(rig.Folder()), (std::vector<std::string>{"A-old.bin", "New Fw.bin", "b-older.bin"}));
  EXPECT_EQ(ReadFile(rig.NewFile()), "previous version");
  EXPECT_TRUE(rig.shell.opened.empty());
}

TEST(UpdateCheck, ACancelLeavesEveryOlderFileAndNoPartialOne) {
  struct Cancel {
    const char* how;
    std::function<void(ScriptedTaskDialog&)> act;
  };
  const Cancel cancels[] = {
      {"button", [](ScriptedTaskDialog& d) { d.PressButton(kCancelDownloadButton); }},
      {"Esc", [](ScriptedTaskDialog& d) { d.PressEscape(); }},
      {"close box", [](ScriptedTaskDialog& d) { d.PressCloseBox(); }},
  };
  for (const Cancel& cancel : cancels) {
    SCOPED_TRACE(cancel.how);
    UpdateRig rig;
    rig.http.replies = {kNewUrl};
    // At most 6 of 1000 bytes arrive, which keeps the bar below 1 percent. The dialog therefore
    // cannot close itself, and the scripted action is what ends it.
    rig.http.transfer.announced = 1000;
    auto app = rig.Make();
    rig.pump.atPump[1] = [&] { cancel.act(rig.DownloadDialog()); };

    app->CheckForUpdate();

    EXPECT_EQ(rig.DownloadDialog().ModalResult(), kResultCancel);
    // The listing includes hidden names, so it also shows that the temporary download is gone.
    EXPECT_EQ(FolderNames(rig.Folder()), kOlderFiles);
    EXPECT_TRUE(rig.shell.opened.empty());
    EXPECT_TRUE(rig.clock.sleeps.empty());
    EXPECT_FALSE(app->DownloadComplete());
  }
}

TEST(UpdateCheck, ACancelAfterTheLastByteStillStopsTheCheck) {
  UpdateRig rig;
  rig.http.replies = {kNewUrl};
  auto app = rig.Make();
  // At this pump all six bytes are in. The dialog is still open to take the press only because no
  // size was announced; with 6 announced it would already have closed itself. The cancel has to
  // win even though the body is complete.
  rig.pump.atPump[2] = [&] { rig.DownloadDialog().PressButton(kCancelDownloadButton); };

  app->CheckForUpdate();

  EXPECT_EQ(FolderNames(rig.Folder()), kOlderFiles);
  EXPECT_TRUE(rig.shell.opened.empty());
}

TEST(UpdateCheck, AFailedTransferLeavesEverythingAndEscapes) {
  UpdateRig rig;
  rig.http.replies = {kNewUrl};
  // Both blocks arrive before the failure, so bytes have already been written when the exception
  // passes through; they must not show up in the folder.
  rig.http.transfer.failAfterBlocks = true;
  auto app = rig.Make();

  EXPECT_THROW(app->CheckForUpdate(), EScriptedNetworkError);

  EXPECT_EQ(FolderNames(rig.Folder()), kOlderFiles);
  EXPECT_TRUE(rig.shell.opened.empty());
  // The query client is released while the exception unwinds, leaving Downloader.
  EXPECT_EQ(rig.http.alive, 1);
}

TEST(UpdateCheck, AFailedQueryEscapesWithNothingChanged) {
  UpdateRig rig;  // no reply scripted: the query fails
  auto app = rig.Make();
  EXPECT_THROW(app->CheckForUpdate(), EScriptedNetworkError);
  EXPECT_EQ(FolderNames(rig.Folder()), kOlderFiles);
  EXPECT_EQ(rig.http.alive, 1);
}

TEST(UpdateCheck, TheSameNameInAnotherCaseReplacesTheOldFileAndSurvives) {
#ifdef _WIN32
  GTEST_SKIP() << "names differing only in case are one file on Windows";
#endif
  UpdateRig rig;
  WriteFile(rig.Folder() / "NEW FW.BIN", "stale");
  rig.http.replies = {kNewUrl};
  auto app = rig.Make();

  app->CheckForUpdate();

  // A case-blind file system keeps one file under either name; this one keeps
  // both names apart, so the stale one goes and the new one stays.
  EXPECT_EQ(FolderNames(rig.Folder()), std::vector<std::string>{"New Fw.bin"});
  EXPECT_EQ(ReadFile(rig.NewFile()), "abcdef");
  EXPECT_EQ(rig.shell.opened, std::vector<std::string>{rig.NewFile()});
}

TEST(UpdateCheck, TheExactSameNameIsReplacedOnlyOnceTheDownloadIsCompleteAndSurvivesTheCleanUp) {
  UpdateRig rig;
  WriteFile(rig.NewFile(), "previous version");
  // The old file being read-only must not stop its replacement.
  fs::permissions(rig.NewFile(), fs::perms::owner_read);  // read-only
  rig.http.replies = {kNewUrl};
  auto app = rig.Make();
  std::string duringDownload;
  // Reading the target in the middle of the download shows that incoming bytes go to another name
  // first. Had they gone straight to the target, a cancel or failure would have cost the user the
  // previous version.
  rig.pump.atPump[1] = [&] { duringDownload = ReadFile(rig.NewFile()); };

  app->CheckForUpdate();

  EXPECT_EQ(duringDownload, "previous version");
  EXPECT_EQ(FolderNames(rig.Folder()), std::vector<std::string>{"New Fw.bin"});
  EXPECT_EQ(ReadFile(rig.NewFile()), "abcdef");
}

TEST(UpdateCheck, ALinkAtTheTargetIsReplacedAndNeverFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "making a link needs a privilege that a test run does not have on Windows";
#endif
  UpdateRig rig;
  // Outside the firmware folder, so the clean-up of older files has no reason to touch it. If the
  // download were written through the link, this text would become "abcdef".
  const fs::path outside = rig.temp.Path() / "outside.txt";
  WriteFile(outside, "keep me");
  fs::create_symlink(outside, rig.NewFile());
  rig.http.replies = {kNewUrl};
  auto app = rig.Make();

  app->CheckForUpdate();

  EXPECT_EQ(ReadFile(outside), "keep me");
  EXPECT_FALSE(fs::is_symlink(rig.NewFile()));
  EXPECT_EQ(ReadFile(rig.NewFile()), "abcdef");
}

TEST(UpdateCheck, ARefusedFileNameTouchesNothing) {
  // Decoded, the names are empty, "../../x", "..\x" and "a", a zero byte, "b". The check has to
  // look at the decoded name, because the separators and dots are hidden behind escapes in the
  // URL.
  const char* replies[] = {"http://127.0.0.1/fw/", "http://127.0.0.1/..%2F..%2Fx", "http://127.0.0.1/%2E%2E%5Cx",
                           "http://127.0.0.1/a%00b"};
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    UpdateRig rig;
    rig.http.replies = {reply};
    auto app = rig.Make();
    // Listings above the firmware folder catch a file whose name climbed out of it.
    const auto before = FolderNames(rig.temp.Path());

    // The empty name of a URL ending in "/" would have made the folder itself
    // the target; it is refused here with the others, before any file changes.
    EXPECT_THROW(app->CheckForUpdate(), EInvalidDownloadName);

    EXPECT_EQ(FolderNames(rig.Folder()), kOlderFiles);
    EXPECT_EQ(FolderNames(rig.temp.Path()), before);
    EXPECT_EQ(FolderNames(rig.temp.Path() / "Dolvin"), std::vector<std::string>{"Tarnwell Updater"});
    EXPECT_EQ(rig.DownloadDialog().shows, 0);
    EXPECT_TRUE(rig.http.downloadUrls.empty());
  }
}

TEST(UpdateCheck, AMalformedEscapeTouchesNothing) {
  UpdateRig rig;
  // "zz" is not a pair of hex digits, so decoding itself throws, before there is a name to accept
  // or refuse. That is why the exception class differs from the refused names.
  rig.http.replies = {"http://127.0.0.1/fw%zz.bin"};
  auto app = rig.Make();
  EXPECT_THROW(app->CheckForUpdate(), EConvertError);
  EXPECT_EQ(FolderNames(rig.Folder()), kOlderFiles);
}

TEST(UpdateCheck, ATargetThatCannotBeCreatedFailsBeforeTheDialogShows) {
  UpdateRig rig;
  // A folder that holds the target's name cannot be replaced by a file. The check must find this
  // out before it shows the dialog or requests the download.
  fs::create_directory(rig.Folder() / "New Fw.bin");
  rig.http.replies = {kNewUrl};
  auto app = rig.Make();

  try {
    app->CheckForUpdate();
    FAIL() << "no exception";
  } catch (const EFCreateError& e) {
    // The system's own text follows; it differs between systems and languages.
    const std::string expected = "Cannot create file \"" + rig.NewFile() + "\". ";
    EXPECT_EQ(e.Message().substr(0, expected.size()), expected);
#ifndef _WIN32
    EXPECT_EQ(e.Message(), expected + "Is a directory");
#endif
  }
  EXPECT_EQ(rig.DownloadDialog().shows, 0);
  EXPECT_EQ(FolderNames(rig.Folder()), (std::vector<std::string>{"A-old.bin", "New Fw.bin", "b-older.bin"}));
  EXPECT_TRUE(rig.http.downloadUrls.empty());
}

TEST(UpdateCheck, ASilentRunAsksAndDownloadsOnlyOnYes) {
  UpdateRig rig;
  rig.http.replies = {kNewUrl};
  rig.dialogs.silentScript = {Press(kResultYes)};
  auto app = rig.Make();

  app->SilentCheckForUpdate();

  EXPECT_EQ(rig.dialogs.silentPromptsCreated, 1);
  // The prompt is created for one question and released again before the run ends.
  EXPECT_EQ(rig.dialogs.silentPromptsAlive, 0);
  EXPECT_EQ(FolderNames(rig.Folder()), std::vector<std::string>{"New Fw.bin"});
  EXPECT_EQ(rig.shell.opened, std::vector<std::string>{rig.NewFile()});
}

TEST(UpdateCheck, ASilentRunDeclinedChangesNothing) {
  // Closing the prompt counts as No: only an explicit Yes starts the download.
  for (auto answer : {Press(kResultNo), CloseBox()}) {
    UpdateRig rig;
    rig.http.replies = {kNewUrl};
    rig.dialogs.silentScript = {answer};
    auto app = rig.Make();

    app->SilentCheckForUpdate();

    EXPECT_EQ(rig.dialogs.silentPromptsCreated, 1);
    EXPECT_EQ(rig.dialogs.silentPromptsAlive, 0);
    EXPECT_EQ(rig.DownloadDialog().shows, 0);
    EXPECT_EQ(FolderNames(rig.Folder()), kOlderFiles);
    EXPECT_TRUE(rig.shell.opened.empty());
    EXPECT_TRUE(rig.http.downloadUrls.empty());
  }
}

TEST(UpdateCheck, ASilentRunWithNothingNewerShowsNothing) {
  UpdateRig rig;
  // An empty reply means that nothing is newer. An interactive run would now show the exists
  // dialog; a silent one ends without a word.
  rig.http.replies = {""};
  auto app = rig.Make();

  app->SilentCheckForUpdate();

  EXPECT_EQ(rig.dialogs.silentPromptsCreated, 0);
  EXPECT_EQ(rig.dialogs.existsDialog->shows, 0);
  EXPECT_EQ(rig.DownloadDialog().shows, 0);
  EXPECT_EQ(FolderNames(rig.Folder()), kOlderFiles);
  EXPECT_TRUE(rig.shell.opened.empty());
}

TEST(UpdateCheck, NothingNewerOffersToRunTheExistingFile) {
  UpdateRig rig;
  rig.http.replies = {""};
  rig.dialogs.existsScript = {Press(kRunExistingButton)};
  auto app = rig.Make();

  app->CheckForUpdate();

  EXPECT_EQ(rig.dialogs.existsDialog->shows, 1);
  // The file launched is the first in name order, the same one whose fingerprint was sent.
  EXPECT_EQ(rig.shell.opened, std::vector<std::string>{(rig.Folder() / "A-old.bin").string()});
  EXPECT_EQ(FolderNames(rig.Folder()), kOlderFiles);
}

TEST(UpdateCheck, RunningTheExistingFileWhenThereIsNoneLaunchesNothing) {
  // The plain rig puts no firmware files in place, so the button has nothing to run; the check
  // must end quietly instead of launching an empty path.
  WorkflowRig rig;
  rig.http.replies = {""};
  rig.dialogs.existsScript = {Press(kRunExistingButton)};
  auto app = rig.Make();
  app->CheckForUpdate();
  EXPECT_TRUE(rig.shell.opened.empty());
}

TEST(UpdateCheck, ASecondRunWhileOneIsRunningEndsAtOnceAndTouchesNothing) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "interactive");
    UpdateRig rig;
    rig.http.replies = {kNewUrl};
    auto app = rig.Make();
    // The second run, another login script, starts while the first downloads.
    WorkflowRig second;
    // Both rigs now resolve to the same firmware folder, which is what makes the two runs compete.
    second.SetShellFolder("Local AppData", rig.temp.Path().string());
    std::vector<std::string> namesDuringSecond;
    // The second workflow lives and dies inside this callback, so its dialogs are already gone
    // when they are counted below. Whatever it does happens while the first run's download is
    // still unfinished.
    rig.pump.atPump[1] = [&] {
      auto other = second.Make();
      silent ? other->SilentCheckForUpdate() : other->CheckForUpdate();
      namesDuringSecond = FolderNames(rig.Folder());
    };

    app->CheckForUpdate();

    EXPECT_EQ(second.dialogs.alreadyRunningShown, silent ? 0 : 1);
    EXPECT_EQ(second.dialogs.dialogsAlive, 0);
    EXPECT_TRUE(second.http.queryUrls.empty());
    EXPECT_TRUE(second.shell.opened.empty());
    // If the second run removed leftover downloads before noticing the first, it would delete the
    // file in progress and only 2 names would remain.
    ASSERT_EQ(namesDuringSecond.size(), 3U);  // the older files and the first run's download
    // The first run went on undisturbed.
    EXPECT_EQ(FolderNames(rig.Folder()), std::vector<std::string>{"New Fw.bin"});
    EXPECT_EQ(ReadFile(rig.NewFile()), "abcdef");
    EXPECT_EQ(rig.shell.opened, std::vector<std::string>{rig.NewFile()});
  }
}

TEST(UpdateCheck, ADownloadLeftByAKilledRunIsRemovedBeforeTheListing) {
  UpdateRig rig;
  // The leading dot sorts before "A-old.bin", so without the removal this half file would be first
  // in the listing and could be fingerprinted or launched as firmware.
  WriteFile(rig.Folder() / ".tarnwell-download-x1Y2z3", "half a file");
  rig.http.replies = {""};
  auto app = rig.Make();
  app->CheckForUpdate();
  EXPECT_EQ(FolderNames(rig.Folder()), kOlderFiles);
}

TEST(UpdateCheck, DismissingTheExistsDialogEndsTheCheck) {
  for (auto choice : {Press(kExistsCancelButton), CloseBox()}) {
    UpdateRig rig;
    rig.http.replies = {""};
    rig.dialogs.existsScript = {choice};
    auto app = rig.Make();

    app->CheckForUpdate();

    EXPECT_EQ(rig.dialogs.existsDialog->ModalResult(), kResultCancel);
    EXPECT_TRUE(rig.shell.opened.empty());
    // A single query shows that dismissing the dialog was not taken for a redownload.
    EXPECT_EQ(rig.http.queryUrls.size(), 1U);
  }
}

TEST(UpdateCheck, RedownloadNestsASecondQueryWhileTheFirstClientLives) {
  UpdateRig rig;
  // Replies are used in order: the outer query gets the empty one, the nested query gets the URL.
  rig.http.replies = {"", kNewUrl};
  rig.dialogs.existsScript = {Press(kRedownloadButton)};
  auto app = rig.Make();

  app->CheckForUpdate();

  ASSERT_EQ(rig.http.queryUrls.size(), 2U);
  // A redownload sends "0" in place of the fingerprint, so the service is not told which file is
  // already there.
  EXPECT_EQ(rig.http.queryUrls[1], rig.serviceUrl + "0");
  // Downloader, the outer query client and the inner one.
  EXPECT_EQ(rig.http.aliveAtQuery, (std::vector<int>{2, 3}));
  EXPECT_EQ(FolderNames(rig.Folder()), std::vector<std::string>{"New Fw.bin"});
  EXPECT_EQ(rig.shell.opened, std::vector<std::string>{rig.NewFile()});
  EXPECT_EQ(rig.http.alive, 1);
}

TEST(UpdateCheck, RedownloadWithAnEmptyReplyOffersTheDialogAgain) {
  UpdateRig rig;
  rig.http.replies = {"", ""};
  // The nested check meets an empty reply too and shows the same dialog a second time, so the
  // script needs two answers; the second ends both levels.
  rig.dialogs.existsScript = {Press(kRedownloadButton), Press(kExistsCancelButton)};
  auto app = rig.Make();

  app->CheckForUpdate();

  EXPECT_EQ(rig.dialogs.existsDialog->shows, 2);
  EXPECT_EQ(rig.http.queryUrls.size(), 2U);
  EXPECT_TRUE(rig.shell.opened.empty());
}

TEST(UpdateCheck, ReleasingTheWorkflowRemovesTheDialogWithoutAnotherDisconnect) {
  UpdateRig rig;
  rig.http.replies = {kNewUrl};
  auto app = rig.Make();
  app->CheckForUpdate();
  // The release has something to remove only because no size was announced and the window stayed
  // up.
  ASSERT_TRUE(rig.DownloadDialog().WindowExists());
  EXPECT_EQ(rig.http.downloader->disconnects, 1);  // the end of the read

  app.reset();

  EXPECT_EQ(rig.dialogs.dialogsAlive, 0);
  EXPECT_EQ(rig.http.alive, 0);
  // Still the 1 counted before the release: taking the window down must not run the close
  // handler's disconnect again.
  EXPECT_EQ(rig.http.downloaderDisconnectsAtRelease, 1);
}

}  // namespace
}  // namespace tarnwell::test
