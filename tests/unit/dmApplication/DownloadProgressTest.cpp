#include <gtest/gtest.h>

#include <optional>

#include "WorkflowDoubles.h"

namespace tarnwell::test {
namespace {

constexpr std::uint32_t kStart = 100000;

// The workflow as it stands once the download dialog is up: shown, its
// result reset to 0.
struct ProgressRig : WorkflowRig {
  ProgressRig() : app(Make()), dialog(*dialogs.downloadDialog), downloader(*http.downloader) {
    clock.tick = kStart;
    dialog.Show();
    dialog.SetModalResult(kResultSelfClosed);
  }
  void Begin(std::int64_t size) { app->DownloaderWorkBegin(downloader, TWorkMode::wmRead, size); }
  void WorkAt(std::uint32_t tick, std::int64_t count) {
    clock.tick = tick;
    app->DownloaderWork(downloader, TWorkMode::wmRead, count);
  }

  std::unique_ptr<TApplicationData> app;
  ScriptedTaskDialog& dialog;
  ScriptedHttpClient& downloader;
};

struct RefreshRow {
  std::uint32_t elapsed;
  std::int64_t count;
  std::int64_t size;
  const char* text;
  std::optional<int> position;  // none: the bar is not touched
  bool closes;
};

const RefreshRow kRefreshRows[] = {
    {2500, 250000, 1000000, "Time remaining: 7 seconds", 25, false},
    {60000, 100000, 10000000, "Time remaining: 1 hour, 39 minutes, 0 seconds", 1, false},
    {0, 8192, 1000000, "Time remaining: 1 second", 0, false},
    {3000, 1500000, 2000000, "Time remaining: 1 second", 75, false},
    {4000, 1000000, 1000000, "Time remaining: 1 second", std::nullopt, true},
    {12000, 300000, 0, "Time remaining: 1 second", std::nullopt, false},
    // Truncated, never rounded up, and exact where floating point is not.
    {1000, 999999, 1000000, "Time remaining: 1 second", 99, false},
    {1000, 29, 100, "Time remaining: 2 seconds", 29, false},
    // Past the announced size: the estimate is negative and the bar is full.
    {1000, 1500, 1000, "Time remaining: 1 second", std::nullopt, true},
    // 2.5 GiB of 5 GiB: half, although the size does not fit in 32 bits.
    {10500, 2684354560, 5368709120, "Time remaining: 10 seconds", 50, false},
};

TEST(DownloadProgress, ARefreshSetsTheEstimateTheBarAndPumpsOnce) {
  for (const RefreshRow& row : kRefreshRows) {
    SCOPED_TRACE(testing::Message() << row.elapsed << " ms, " << row.count << " of " << row.size);
    ProgressRig rig;
    rig.dialog.SetProgressPosition(42);
    rig.Begin(row.size);

    rig.WorkAt(kStart + row.elapsed, row.count);

    EXPECT_EQ(rig.dialog.ExpandoLines(), row.text);
    EXPECT_EQ(rig.pump.pumps, 1);
    if (row.closes) {
      // The self-close at the end of the bar: result 0, bar reset, transfer disconnected.
      EXPECT_EQ(rig.dialog.ModalResult(), kResultSelfClosed);
      EXPECT_FALSE(rig.dialog.WindowExists());
      EXPECT_EQ(rig.dialog.ProgressPosition(), 0);
      EXPECT_EQ(rig.downloader.disconnects, 1);
      EXPECT_EQ(rig.dialog.invalidations, 0);
    } else {
      EXPECT_EQ(rig.dialog.ProgressPosition(), row.position.value_or(42));
      EXPECT_TRUE(rig.dialog.WindowExists());
      EXPECT_EQ(rig.downloader.disconnects, 0);
      EXPECT_EQ(rig.dialog.invalidations, 1);
    }
  }
}

TEST(DownloadProgress, RefreshesAtMostOncePerSecondAcrossTheTickWrap) {
  ProgressRig rig;
  const std::uint32_t begin = 0xFFFFF824;  // 2012 ms before the counter wraps
  rig.clock.tick = begin;
  rig.Begin(1000000);

  rig.WorkAt(0xFFFFFE00, 1000);  // first event: refreshes at once
  EXPECT_EQ(rig.pump.pumps, 1);
  rig.WorkAt(0x000001E7, 2000);  // 999 ms later, past the wrap: nothing at all
  EXPECT_EQ(rig.pump.pumps, 1);
  EXPECT_EQ(rig.dialog.ProgressPosition(), 0);

  rig.WorkAt(0x000001E8, 250000);  // 1000 ms later; 2500 ms since the begin
  EXPECT_EQ(rig.pump.pumps, 2);
  EXPECT_EQ(rig.dialog.ExpandoLines(), "Time remaining: 7 seconds");
  EXPECT_EQ(rig.dialog.ProgressPosition(), 25);
}

TEST(DownloadProgress, WriteEventsChangeNothingButTheEndStillDisconnects) {
  ProgressRig rig;
  rig.Begin(1000);
  rig.app->DownloaderWorkBegin(rig.downloader, TWorkMode::wmWrite, 5000);
  EXPECT_EQ(rig.app->TotalBytes(), 1000);

  rig.clock.tick = kStart + 5000;
  rig.app->DownloaderWork(rig.downloader, TWorkMode::wmWrite, 500);
  EXPECT_EQ(rig.pump.pumps, 0);
  EXPECT_EQ(rig.dialog.ExpandoLines(), "Estimated time remaining: unknown");

  rig.app->DownloaderWorkEnd(rig.downloader, TWorkMode::wmWrite);
  EXPECT_FALSE(rig.app->DownloadComplete());
  EXPECT_TRUE(rig.clock.sleeps.empty());
  EXPECT_EQ(rig.downloader.disconnects, 1);
}

TEST(DownloadProgress, TheEndOfACompletedReadFillsTheBarPumpsAndPauses) {
  ProgressRig rig;
  rig.Begin(0);
  rig.app->DownloaderWorkEnd(rig.downloader, TWorkMode::wmRead);

  EXPECT_TRUE(rig.app->DownloadComplete());
  EXPECT_EQ(rig.dialog.ProgressPosition(), 100);
  EXPECT_EQ(rig.pump.pumps, 1);
  EXPECT_EQ(rig.clock.sleeps, std::vector<std::uint32_t>{500});
  EXPECT_EQ(rig.downloader.disconnects, 1);
}

TEST(DownloadProgress, TheEndOfACancelledReadRecordsNoCompletion) {
  ProgressRig rig;
  rig.Begin(1000);
  rig.dialog.PressButton(100);  // "  Cancel Download  "
  ASSERT_EQ(rig.dialog.ModalResult(), kResultCancel);
  ASSERT_EQ(rig.downloader.disconnects, 1);

  rig.app->DownloaderWorkEnd(rig.downloader, TWorkMode::wmRead);

  EXPECT_FALSE(rig.app->DownloadComplete());
  EXPECT_EQ(rig.pump.pumps, 0);
  EXPECT_TRUE(rig.clock.sleeps.empty());
  EXPECT_EQ(rig.downloader.disconnects, 2);
}

TEST(DownloadProgress, AFailingDisconnectIsNeverSeen) {
  ProgressRig rig;
  rig.downloader.throwOnDisconnect = true;
  EXPECT_NO_THROW(rig.dialog.PressCloseBox());
  EXPECT_NO_THROW(rig.app->DownloaderWorkEnd(rig.downloader, TWorkMode::wmRead));
  EXPECT_EQ(rig.downloader.disconnects, 2);
}

}  // namespace
}  // namespace tarnwell::test
