#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "dmApplication/MinisignFormat.h"
#include "dmApplication/ProxySignIn.h"
#include "dmApplication/RetryPolicy.h"
#include "dmApplication/TStringList.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/MessagePump.h"
#include "platform/PrivateFolder.h"
#include "platform/ProxyCredentials.h"
#include "platform/ProxySource.h"
#include "platform/ShellLauncher.h"
#include "platform/TaskDialog.h"
#include "platform/TemporaryDownload.h"
#include "dmApplication/WorkflowErrors.h"

namespace tarnwell {

class RegistryView;
class ResumableDownload;
class RunLock;

// What the workflow talks to. Every reference must outlive the TApplicationData.
struct TApplicationSeams {
  DialogFactory& Dialogs;
  HttpClientFactory& Http;
  ShellLauncher& Shell;
  const ProxySource& Proxy;
  const RegistryView& Registry;
  tarnwell::Clock& Clock;
  MessagePump& Pump;
  // Asked, and remembered in, when a proxy wants the user's name and password.
  ProxyCredentialPrompt& ProxyPrompt;
  ProxyCredentialStore& ProxyStore;
  std::string UpdateServiceUrl;  // base of the query, ending in "md5="
  std::string DownloadsPageUrl;  // the download dialog's footer link
  // The vendor's key that every download must be signed with; none: downloads
  // are opened unverified.
  std::optional<UpdateKey> FirmwareKey;
  // When a failed query or download is tried again.
  RetryPolicy Retries = {};
};

// The workflow object: one update check with its dialogs, download client,
// firmware store, fingerprint, proxy and progress display. One per process,
// used on the GUI thread only.
//
// Construction builds DownloadDialog, Downloader and ExistsDialog, binds their
// handlers and runs DataModuleCreate. Destruction runs DataModuleDestroy and
// then frees the components; a dialog still on screen goes without raising
// OnDialogClose. (The original's manifest component has no behaviour here.)
class TApplicationData {
 public:
  explicit TApplicationData(TApplicationSeams seams);
  ~TApplicationData();
  TApplicationData(const TApplicationData&) = delete;
  TApplicationData& operator=(const TApplicationData&) = delete;

  // Designed components, owned for the whole life of the instance.
  std::unique_ptr<TaskDialog> DownloadDialog;
  std::unique_ptr<HttpClient> Downloader;
  std::unique_ptr<TaskDialog> ExistsDialog;

  // Creation and release handlers.
  void DataModuleCreate();
  void DataModuleDestroy();
  // The files found by the last listing; created empty on first use.
  TStringList& FileList();

  // One interactive check; every failure escapes to the caller. Only one check
  // per user runs at a time: while another holds the run lock, this one ends
  // at once, telling the user so unless the run is silent. A proxy that asks
  // for credentials is answered as ProxySignIn says; the user's cancel of
  // that question ends the check like a cancelled download.
  void CheckForUpdate();
  // One silent check: asks before a download, shows nothing when nothing is newer.
  void SilentCheckForUpdate();
  // Sends one query with the fingerprint and acts on the reply. The query
  // client lives until ProcessUpdateReply has returned.
  void RequestUpdate(const std::string& fingerprint);
  // Downloads the URL in reply, or with an empty reply offers ExistsDialog.
  void ProcessUpdateReply(const std::string& reply);

  // The firmware folder, ending in "/"; created with its parents on the first
  // call, owner only, and opened with the program's folder above it. Throws
  // EUnsafeFolder when either is a link, not the user's or writable by others.
  std::string GetFilesFolder();
  // The first file of the firmware folder, or empty. Lists the folder (and
  // refills FileList) only while no file has been found. Throws
  // EHYFileNotFound when the folder cannot be opened.
  std::string GetExistingFirmwareFile();
  // Two upper-case hexadecimal digits, high half first.
  static std::string ByteToHex(std::uint8_t value);

  // OnDialogClose of DownloadDialog: cancels the transfer; never throws.
  void DownloadDialogDialogClose(TaskDialog& sender);

  // The system's fixed HTTP proxy, reduced to one host and port. Never throws.
  void GetSystemProxy(bool& found, std::string& host, std::int32_t& port) const;
  // Gives client the system proxy when there is one, with the credentials the
  // run has for it; otherwise leaves it as it is.
  void ApplySystemProxy(HttpClient& client) const;

  // Work events of Downloader.
  void DownloaderWorkBegin(HttpClient& sender, TWorkMode mode, std::int64_t workCountMax);
  void DownloaderWork(HttpClient& sender, TWorkMode mode, std::int64_t workCount);
  void DownloaderWorkEnd(HttpClient& sender, TWorkMode mode);
  // Between reads while the download dialog is up: keeps it answering.
  void DownloaderTick(HttpClient& sender);
  // The download dialog's content while it waits to try again.
  static std::string WaitingToRetryText(std::uint32_t seconds);
  static std::string FormatTimeRemaining(const std::string& duration);

  // Read-only views of the state, for observers.
  bool DownloadComplete() const noexcept { return FDownloadComplete; }
  bool Silent() const noexcept { return FSilent; }
  std::int64_t TotalBytes() const noexcept { return FTotalBytes; }

 private:
  // The download target for a reply: the folder and the decoded last segment.
  // Throws EInvalidDownloadName before anything on disk changes.
  std::string DownloadTargetPath(const std::string& reply);
  // Takes the per-user run lock for the rest of the run and clears what a
  // killed run left behind; false while another run holds it.
  bool TakeRunLock();
  void ShowAlreadyRunning();
  // Asks the silent prompt; true for Yes.
  bool ConfirmSilentDownload();
  void DownloadFile(const std::string& url);
  // The download's file: a partial one that an earlier run kept for this
  // url, else a new one. A kept file of another url is removed.
  std::unique_ptr<ResumableDownload> OpenDownload(const std::string& url);
  // Runs the transfer into body, tried again by the retry policy, going on
  // from where a cut left it. False when the user cancelled.
  bool TransferWithRetries(const std::string& url, ResumableDownload& body);
  // Runs attempt on client until it returns, trying again after the failures
  // that may pass, up to attempts tries; waits in the download dialog when
  // inDialog. False when the user cancelled during a wait; the last failure
  // escapes.
  bool WithRetries(HttpClient& client, int attempts, bool inDialog, const std::function<void()>& attempt);
  // Waits ms before a next try; in the download dialog it says so and the
  // dialog answers meanwhile. False when the user cancelled.
  bool WaitToRetry(std::uint32_t ms, bool inDialog);
  // Fetches the signature of the download from url + ".minisig" and checks
  // the body's digest against it, FirmwareKey, the download's name and the
  // timestamp of the file accepted last, which it then records. False when
  // the user cancelled meanwhile; throws EFirmwareVerification when the file
  // is not the vendor's.
  bool VerifyDownload(const std::string& url, ResumableDownload& body);
  void OfferExistingFile();

  TApplicationSeams seams_;
  ProxySignIn FProxySignIn;
  std::unique_ptr<RunLock> FRunLock;
  // The program's per-user folder and the firmware folder in it, held open
  // from the first GetFilesFolder; none when they could not be made.
  std::optional<PrivateFolder> FProductFolder;
  std::optional<PrivateFolder> FFilesHandle;

  bool FDownloadComplete = false;
  std::string FFilesFolder;
  // Where the running download lands, for the free-space check; empty outside one.
  std::string FDownloadFolder;
  // The running download's file, told of each reply before its body; none outside one.
  ResumableDownload* FDownloadBody = nullptr;
  // A partial download that an earlier run kept, found when the run lock was taken.
  std::optional<TemporaryDownload::Kept> FKeptDownload;
  // Where the reply being read starts in the file: the bytes already there
  // count as done in the progress; and whether its body is the file's at all.
  std::int64_t FResumedBytes = 0;
  bool FReplyCounts = true;
  std::minstd_rand FRandom{std::random_device{}()};
  std::string FExistingFile;
  std::unique_ptr<TStringList> FFileList;
  std::uint32_t FLastProgressTick = 0;
  std::uint32_t FStartTick = 0;
  // 64 bits so that the percentage stays right for bodies of 2 GiB and more.
  std::int64_t FTotalBytes = 0;
  bool FSilent = false;
};

}  // namespace tarnwell
