#include "dmApplication/TApplicationData.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "dmApplication/DialogDesigns.h"
#include "dmApplication/DownloadName.h"
#include "dmApplication/DownloadPreconditions.h"
#include "dmApplication/Fingerprint.h"
#include "dmApplication/ResumableDownload.h"
#include "platform/FileStream.h"
#include "platform/ForceDeleteFile.h"
#include "platform/RunLock.h"
#include "platform/TemporaryDownload.h"
#include "utils/AsciiText.h"
#include "utils/PathText.h"

namespace tarnwell {

namespace {

constexpr const char* kNoFileFingerprint = "0";
constexpr const char* kRunLockName = "update.lock";
// An interactive run's query has nothing on screen while it waits: one more try only.
constexpr int kInteractiveQueryAttempts = 2;

// A folder at the target would make the finished download fail to land;
// found out before anything is downloaded.
void RefuseFolderAt(const std::string& target) {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(PathFromText(target), ec))) {
    throw EFCreateError(FileFailureMessage("Cannot create file", target, kFolderInTheWayError));
  }
}

// The first entry that names the target's file. Entries that differ from the
// target only in letter case are the same file only on a case-blind file
// system; on any other, treating them as the same would keep a stale file and
// let a later run delete the new one.
std::ptrdiff_t IndexOfSameFile(const TStringList& list, const std::string& target) {
  for (std::size_t i = 0; i < list.Count(); ++i) {
    if (!SameTextIgnoringCase(list[i], target)) continue;
    std::error_code ec;
    if (list[i] == target || std::filesystem::equivalent(PathFromText(list[i]), PathFromText(target), ec))
      return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

}  // namespace

TApplicationData::TApplicationData(TApplicationSeams seams)
    : seams_(std::move(seams)), FProxySignIn(seams_.ProxyPrompt, seams_.ProxyStore) {
  DownloadDialog = seams_.Dialogs.CreateTaskDialog(DownloadDialogDesign(seams_.DownloadsPageUrl));
  DownloadDialog->OnDialogClose = [this](TaskDialog& sender) { DownloadDialogDialogClose(sender); };

  Downloader = seams_.Http.Create();
  Downloader->OnWorkBegin = [this](HttpClient& sender, TWorkMode mode, std::int64_t max) {
    DownloaderWorkBegin(sender, mode, max);
  };
  Downloader->OnWork = [this](HttpClient& sender, TWorkMode mode, std::int64_t count) {
    DownloaderWork(sender, mode, count);
  };
  Downloader->OnWorkEnd = [this](HttpClient& sender, TWorkMode mode) { DownloaderWorkEnd(sender, mode); };
  Downloader->OnTick = [this](HttpClient& sender) { DownloaderTick(sender); };

  ExistsDialog = seams_.Dialogs.CreateTaskDialog(ExistsDialogDesign());

  DataModuleCreate();
}

TApplicationData::~TApplicationData() {
  DataModuleDestroy();
  // A window still on screen goes without a close event; Downloader goes first.
  DownloadDialog->OnDialogClose = nullptr;
  // Last designed first, as the original container frees its components.
  ExistsDialog.reset();
  Downloader.reset();
  DownloadDialog.reset();
}

void TApplicationData::DataModuleCreate() { ApplySystemProxy(*Downloader); }

void TApplicationData::DataModuleDestroy() { FFileList.reset(); }

TStringList& TApplicationData::FileList() {
  if (!FFileList) FFileList = std::make_unique<TStringList>();
  return *FFileList;
}

void TApplicationData::SilentCheckForUpdate() {
  FSilent = true;
  CheckForUpdate();
}

void TApplicationData::CheckForUpdate() {
  if (!TakeRunLock()) {
    if (!FSilent) ShowAlreadyRunning();
    return;
  }
  std::string fingerprint = kNoFileFingerprint;
  if (!GetExistingFirmwareFile().empty()) fingerprint = FirmwareFingerprint(GetExistingFirmwareFile());
  try {
    RequestUpdate(fingerprint);
  } catch (const EProxySignInCancelled&) {
    // The user's choice, as a cancelled download is: everything made on the
    // way has gone with the unwinding, and nothing on disk has changed.
  }
}

void TApplicationData::RequestUpdate(const std::string& fingerprint) {
  // Local on purpose: the client must outlive ProcessUpdateReply, the download
  // and any nested query included, and go whichever way this call ends.
  const std::unique_ptr<HttpClient> query = seams_.Http.Create();
  ApplySystemProxy(*query);
  std::string reply;
  FProxySignIn.Run(*query, FSilent, [&] {
    // A silent run, which nobody watches, tries as hard as a download does.
    WithRetries(*query, FSilent ? seams_.Retries.attempts : kInteractiveQueryAttempts, false,
                [&] { reply = query->Get(seams_.UpdateServiceUrl + fingerprint); });
  });
  ProcessUpdateReply(reply);
}

void TApplicationData::ProcessUpdateReply(const std::string& reply) {
  if (reply.empty()) {
    if (!FSilent) OfferExistingFile();
    return;
  }
  if (FSilent && !ConfirmSilentDownload()) return;
  DownloadFile(reply);
}

bool TApplicationData::TakeRunLock() {
  if (FRunLock) return true;
  const std::string folder = GetFilesFolder();
  // Beside the firmware folder, so that it never shows up in its listing.
  const auto lockPath = PathFromText(folder).parent_path().parent_path() / kRunLockName;
  // Without the folder the path fails as it is, with the system's reason.
  std::optional<RunLock> lock = FProductFolder ? RunLock::TryAcquire(*FProductFolder, kRunLockName)
                                               : RunLock::TryAcquire(TextFromPath(lockPath));
  if (!lock) return false;
  FRunLock = std::make_unique<RunLock>(std::move(*lock));
  // A partial download kept for resuming waits for the URL this run is offered.
  if (FFilesHandle) FKeptDownload = TemporaryDownload::RemoveLeftoversButOne(*FFilesHandle);
  return true;
}

void TApplicationData::ShowAlreadyRunning() {
  const std::unique_ptr<TaskDialog> notice = seams_.Dialogs.CreateTaskDialog(AlreadyRunningDesign());
  notice->Show();
}

bool TApplicationData::ConfirmSilentDownload() {
  const std::unique_ptr<TaskDialog> prompt = seams_.Dialogs.CreateTaskDialog(SilentPromptDesign());
  prompt->Show();
  return prompt->ModalResult() == kResultYes;
}

void TApplicationData::OfferExistingFile() {
  ExistsDialog->Show();
  switch (ExistsDialog->ModalResult()) {
    case kResultRunExisting:
      // With no file at all there is nothing to run; an empty path would make
      // the desktop open something else.
      if (const std::string existing = GetExistingFirmwareFile(); !existing.empty()) seams_.Shell.Open(existing);
      break;
    case kResultRedownload: RequestUpdate(kNoFileFingerprint); break;
    default: break;
  }
}

std::string TApplicationData::DownloadTargetPath(const std::string& reply) {
  return GetFilesFolder() + DownloadFileName(reply);
}

void TApplicationData::DownloadFile(const std::string& url) {
  FDownloadComplete = false;
  RefuseDowngrade(seams_.UpdateServiceUrl, url);
  const std::string target = DownloadTargetPath(url);
  RefuseFolderAt(target);

  // Nothing that exists is touched until the download is complete: a cancel,
  // a failure or a kill leaves every older file, one of the same name included.
  const std::unique_ptr<ResumableDownload> body = OpenDownload(url);
  DownloadDialog->Show();
  // Showing set 2; from here on only the user's cancel sets it again.
  DownloadDialog->SetModalResult(kResultSelfClosed);
  DownloadDialog->SetDoubleBuffered(true);
  bool transferred = false;
  FProxySignIn.Run(
      *Downloader, FSilent, [&] { transferred = TransferWithRetries(url, *body); },
      [this] { return DownloadDialog->ModalResult() == kResultCancel; });
  if (!transferred) return;
  // An empty body would replace a working file with nothing.
  if (body->BytesWritten() == 0) throw EEmptyFirmwareFile("The update service sent an empty firmware file.");
  // What is opened may be run: with a vendor key, only the vendor's file.
  if (seams_.FirmwareKey && !VerifyDownload(url, *body)) return;
  body->File().Commit();

  const auto index = IndexOfSameFile(FileList(), target);
  if (index >= 0) FileList().Delete(static_cast<std::size_t>(index));
  const std::string folder = GetFilesFolder();
  for (const std::string& older : FileList()) {
    if (FFilesHandle && older.rfind(folder, 0) == 0) {
      ForceDeleteFile(*FFilesHandle, older.substr(folder.size()));
    } else {
      ForceDeleteFile(older);
    }
  }
  if (FDownloadComplete) seams_.Shell.Open(target);
}

std::string TApplicationData::ByteToHex(std::uint8_t value) { return HexOfByte(value); }

}  // namespace tarnwell
