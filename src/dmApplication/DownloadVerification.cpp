// The check of a completed download against the vendor's signature.

#include <string>

#include "dmApplication/AcceptedSignature.h"
#include "dmApplication/DialogDesigns.h"
#include "dmApplication/DownloadName.h"
#include "dmApplication/FirmwareSignature.h"
#include "dmApplication/FirmwareVerificationError.h"
#include "dmApplication/ResumableDownload.h"
#include "dmApplication/TApplicationData.h"
#include "dmApplication/WorkflowErrors.h"
#include "utils/MessageQuote.h"
#include "utils/PathText.h"

namespace tarnwell {

namespace {

constexpr const char* kSignatureSuffix = ".minisig";
constexpr const char* kAcceptedSignatureName = "accepted-signature";

// The signature file's bytes; anything larger than a signature can be is refused.
class SignatureSink : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override {
    if (size > kMaxSignatureFileSize - text.size()) throw EFirmwareVerification("the signature file is too large");
    text.append(data, size);
  }
  std::string text;
};

}  // namespace

bool TApplicationData::VerifyDownload(const std::string& url, ResumableDownload& body) {
  // The same settings and proxy as every other exchange of the run.
  const std::unique_ptr<HttpClient> client = seams_.Http.Create();
  ApplySystemProxy(*client);
  // The download dialog is still up: its Cancel also ends this fetch.
  client->OnTick = [this](HttpClient& sender) {
    DownloaderTick(sender);
    if (DownloadDialog->ModalResult() == kResultCancel) sender.Disconnect();
  };
  SignatureSink signature;
  try {
    bool answered = false;
    FProxySignIn.Run(
        *client, FSilent,
        [&] {
          // Fetched as the file was: a bad connection is tried again.
          answered = WithRetries(*client, seams_.Retries.attempts, true, [&] {
            signature.text.clear();
            client->Get(url + kSignatureSuffix, signature);
          });
        },
        [this] { return DownloadDialog->ModalResult() == kResultCancel; });
    if (!answered) return false;
  } catch (const EFirmwareVerification&) {
    throw;
  } catch (const EProxySignInRequired&) {
    throw;
  } catch (const EProxySignInCancelled&) {
    throw;
  } catch (const Exception& e) {
    throw EFirmwareVerification("its signature could not be fetched (" + e.ClassName() + ": " +
                                QuoteForMessage(e.Message()) + ")");
  }
  if (DownloadDialog->ModalResult() == kResultCancel) return false;
  // Beside the firmware folder, as the run lock, so that no listing shows it.
  const std::string record =
      TextFromPath(PathFromText(GetFilesFolder()).parent_path().parent_path() / kAcceptedSignatureName);
  const std::string name = DownloadFileName(url);
  // The digest was taken while the file was written: nothing is read again.
  const std::uint64_t timestamp =
      VerifyFirmwareDigest(*seams_.FirmwareKey, signature.text, body.Digest(), {name, ReadAcceptedTimestamp(record)});
  RecordAcceptedSignature(record, timestamp, name);
  return true;
}

}  // namespace tarnwell
