// A download that survives a bad connection: tried again by the retry
// policy, continued from where a cut left it, with the wait shown in the
// download dialog; and the partial file that an earlier run kept.

#include <algorithm>
#include <optional>
#include <random>
#include <utility>

#include "dmApplication/DialogDesigns.h"
#include "dmApplication/DownloadName.h"
#include "dmApplication/DownloadResume.h"
#include "dmApplication/ResumableDownload.h"
#include "dmApplication/TApplicationData.h"
#include "platform/SignatureCrypto.h"

namespace tarnwell {

namespace {

// The dialog answers Cancel, Esc and its close box at least this often while it waits.
constexpr std::uint32_t kWaitStepMs = 100;

}  // namespace

std::string TApplicationData::WaitingToRetryText(std::uint32_t seconds) {
  return "Connection lost. Trying again in " + std::to_string(seconds) + (seconds == 1 ? " second..." : " seconds...");
}

std::unique_ptr<ResumableDownload> TApplicationData::OpenDownload(const std::string& url) {
  const std::string name = DownloadFileName(url);
  const bool digested = seams_.FirmwareKey && SignatureCryptoAvailable();
  if (!FFilesHandle) {
    return std::make_unique<ResumableDownload>(TemporaryDownload::Create(GetFilesFolder(), GetFilesFolder() + name),
                                               url, digested);
  }
  if (const std::optional<TemporaryDownload::Kept> kept = std::exchange(FKeptDownload, std::nullopt)) {
    // The record only chooses what to ask for; the server's answer decides.
    const std::optional<ResumeRecord> record = ParseResumeRecord(kept->record);
    if (record && record->url == url) {
      if (auto file = TemporaryDownload::Continue(*FFilesHandle, *kept, name)) {
        return std::make_unique<ResumableDownload>(std::move(*file), url, digested, record);
      }
    } else {
      TemporaryDownload::Discard(*FFilesHandle, *kept);
    }
  }
  return std::make_unique<ResumableDownload>(TemporaryDownload::Create(*FFilesHandle, name), url, digested);
}

bool TApplicationData::TransferWithRetries(const std::string& url, ResumableDownload& body) {
  FDownloadFolder = GetFilesFolder();
  FDownloadBody = &body;
  struct Outside {
    TApplicationData& self;
    ~Outside() {
      self.FDownloadFolder.clear();
      self.FDownloadBody = nullptr;
      self.Downloader->Range = {};
    }
  } outside{*this};

  const auto attempt = [&] {
    Downloader->Range = body.NextRange();
    try {
      Downloader->Get(url, body);
    } catch (const Exception& e) {
      const bool mismatch = dynamic_cast<const EResumeMismatch*>(&e) != nullptr ||
                            (Downloader->Range.from > 0 && Downloader->LastReply().status == 416);
      // A part on disk that the server does not continue goes, once; the
      // whole file then comes afresh.
      if (!mismatch || !body.StartOverOnce()) throw;
      Downloader->Range = {};
      Downloader->Get(url, body);
    }
  };
  try {
    if (!WithRetries(*Downloader, seams_.Retries.attempts, true, attempt)) return false;
  } catch (...) {
    // The connection stayed bad: a later run goes on from here.
    if (MayPassOnRetry(Downloader->LastReply()) && body.Resumable()) body.File().Keep();
    throw;
  }
  return DownloadDialog->ModalResult() != kResultCancel;
}

bool TApplicationData::WithRetries(HttpClient& client, int attempts, bool inDialog,
                                   const std::function<void()>& attempt) {
  RetryPolicy policy = seams_.Retries;
  policy.attempts = attempts;
  for (int tried = 1;; ++tried) {
    try {
      attempt();
      return true;
    } catch (const Exception&) {
      const bool cancelled = inDialog && DownloadDialog->ModalResult() == kResultCancel;
      const double spread = std::uniform_real_distribution<double>(0.0, 1.0)(FRandom);
      const std::optional<std::uint32_t> wait =
          cancelled ? std::nullopt : WaitBeforeRetry(policy, tried, client.LastReply(), spread);
      if (!wait) throw;
      if (!WaitToRetry(*wait, inDialog)) return false;
    }
  }
}

bool TApplicationData::WaitToRetry(std::uint32_t ms, bool inDialog) {
  if (!inDialog) {
    seams_.Clock.Sleep(ms);
    return true;
  }
  const std::string content = DownloadDialog->Content();
  std::uint32_t left = ms;
  std::uint32_t shown = 0;
  for (;;) {
    const std::uint32_t seconds = (left + 999) / 1000;
    if (seconds != shown && seconds > 0) DownloadDialog->SetContent(WaitingToRetryText(seconds));
    shown = seconds;
    seams_.Pump.ProcessMessages();
    if (DownloadDialog->ModalResult() == kResultCancel || left == 0) break;
    const std::uint32_t step = std::min(left, kWaitStepMs);
    seams_.Clock.Sleep(step);
    left -= step;
  }
  DownloadDialog->SetContent(content);
  return DownloadDialog->ModalResult() != kResultCancel;
}

}  // namespace tarnwell
