// The download dialog's progress bar and time estimate, driven by Downloader's work events.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "dmApplication/DialogDesigns.h"
#include "dmApplication/DownloadPreconditions.h"
#include "dmApplication/ResumableDownload.h"
#include "dmApplication/TApplicationData.h"
#include "utils/FormatDuration.h"

namespace tarnwell {

namespace {

constexpr std::uint32_t kRefreshIntervalMs = 1000;
constexpr double kLowestEstimateMs = 1000.0;
constexpr std::uint32_t kCompletedPauseMs = 500;

__extension__ using WideInt = __int128;

std::int64_t TruncatedMilliseconds(double estimate) {
  // Not every double fits: a stalled transfer of a huge body would overflow.
  constexpr double kLimit = 9223372036854775807.0;
  if (estimate >= kLimit) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(estimate);
}

// Whole percent of total, computed exactly so that 29 of 100 is 29, and kept
// within the bar's integer range.
int TruncatedPercent(std::int64_t count, std::int64_t total) {
  const WideInt percent = WideInt{count} * 100 / total;
  return static_cast<int>(
      std::clamp<WideInt>(percent, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

std::string TApplicationData::FormatTimeRemaining(const std::string& duration) { return "Time remaining: " + duration; }

void TApplicationData::DownloaderWorkBegin(HttpClient& sender, TWorkMode mode, std::int64_t workCountMax) {
  if (mode != TWorkMode::wmRead) return;
  // An error reply's body never reaches the file: the bar and the estimate
  // stay as they were while a retry is coming.
  FReplyCounts = !sender.LastReply().failing;
  if (!FReplyCounts) return;
  FResumedBytes = FDownloadBody ? FDownloadBody->ReplyBegins(sender.Range, sender.LastReply()) : 0;
  // Announced before the first byte of the body: a file that cannot fit fails now, not when the disk is full.
  if (!FDownloadFolder.empty()) RequireFreeSpace(FDownloadFolder, workCountMax);
  FStartTick = seams_.Clock.GetTickCount();
  // What is on disk already counts as done, of the whole file's length.
  FTotalBytes = FResumedBytes > 0 ? sender.LastReply().contentRange->total : workCountMax;
}

void TApplicationData::DownloaderWork(HttpClient& /*sender*/, TWorkMode mode, std::int64_t workCount) {
  if (mode != TWorkMode::wmRead || !FReplyCounts) return;
  if (static_cast<std::uint32_t>(seams_.Clock.GetTickCount() - FLastProgressTick) < kRefreshIntervalMs) return;

  const std::uint32_t elapsed = seams_.Clock.GetTickCount() - FStartTick;
  // The rate is this reply's own, from where it took up the file.
  // A count of 0 never comes from the client; it would show the lowest estimate.
  const double msPerByte = workCount > 0 ? static_cast<double>(elapsed) / static_cast<double>(workCount) : 0.0;
  const std::int64_t done = FResumedBytes + workCount;
  const double remaining = static_cast<double>(FTotalBytes) - static_cast<double>(done);
  double estimate = msPerByte * remaining;
  if (!(estimate >= kLowestEstimateMs)) estimate = kLowestEstimateMs;

  DownloadDialog->SetExpandoLines(FormatTimeRemaining(FormatDuration(TruncatedMilliseconds(estimate))));
  FLastProgressTick = seams_.Clock.GetTickCount();

  if (FTotalBytes > 0) DownloadDialog->AdvanceProgress(TruncatedPercent(done, FTotalBytes), 0);

  // The only point where the dialog repaints and its cancel is heard.
  seams_.Pump.ProcessMessages();
  if (DownloadDialog->ModalResult() != kResultCancel && DownloadDialog->WindowExists()) {
    DownloadDialog->InvalidateWindow();
  }
}

void TApplicationData::DownloaderWorkEnd(HttpClient& sender, TWorkMode mode) {
  // A read that failed is no completion, and with a retry coming the bar
  // must not fill; the self-close at a full bar disconnects, and counts.
  const HttpOutcome outcome = sender.LastReply().outcome;
  const bool failed = outcome == HttpOutcome::NetworkFailure || outcome == HttpOutcome::StatusFailure ||
                      outcome == HttpOutcome::OtherFailure;
  if (DownloadDialog->ModalResult() != kResultCancel && mode == TWorkMode::wmRead && !failed) {
    FDownloadComplete = true;
    DownloadDialog->SetProgressPosition(DownloadDialog->ProgressMax());
    seams_.Pump.ProcessMessages();
    seams_.Clock.Sleep(kCompletedPauseMs);
  }
  try {
    Downloader->Disconnect();
  } catch (...) {
    // The transfer is over either way; a failing disconnect changes nothing.
  }
}

void TApplicationData::DownloaderTick(HttpClient& /*sender*/) {
  // Cancel, Esc, the close box and the expander answer between the refreshes
  // too, and while the headers are awaited or the body stalls; the texts and
  // the bar still change only at the refresh.
  if (DownloadDialog->WindowExists()) seams_.Pump.ProcessMessages();
}

void TApplicationData::DownloadDialogDialogClose(TaskDialog& /*sender*/) {
  try {
    Downloader->Disconnect();
  } catch (...) {
    // A close of the dialog never fails.
  }
}

}  // namespace tarnwell
