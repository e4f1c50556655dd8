#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "dmApplication/DownloadDigest.h"
#include "dmApplication/DownloadResume.h"
#include "platform/HttpClient.h"
#include "platform/TemporaryDownload.h"

namespace tarnwell {

// A download's hidden file, and what it takes to go on with it after a cut:
// which file on the server its bytes are the start of (validator, length),
// and with a vendor key the digest of its bytes so far.
class ResumableDownload : public ByteSink {
 public:
  // file as created, or as continued from a kept partial file, which then
  // is of the file that record describes. A digest is taken when digested.
  ResumableDownload(TemporaryDownload file, std::string url, bool digested,
                    const std::optional<ResumeRecord>& record = std::nullopt);
  // The digest reads through this object's file.
  ResumableDownload(const ResumableDownload&) = delete;
  ResumableDownload& operator=(const ResumableDownload&) = delete;

  void Write(const char* data, std::size_t size) override;

  TemporaryDownload& File() noexcept { return file_; }
  std::uint64_t BytesWritten() const noexcept { return file_.BytesWritten(); }

  // What the next request asks for: the rest of the file when a part of a
  // file of known length is on disk, else everything (from 0).
  HttpRange NextRange();
  // Takes the successful reply to a request that asked for range, before
  // its first body byte: returns where in the file its bytes go. A whole
  // file empties the part on disk and, when it can be resumed later, records
  // what it is. Throws EResumeMismatch for a partial reply that does not
  // fit the part on disk (wrong start, another length, another file).
  std::int64_t ReplyBegins(const HttpRange& range, const HttpReplyFacts& reply);
  // After a mismatch: empties the file, once per download; false the second time.
  bool StartOverOnce();
  // Whether a later run could go on with this file: it has bytes, a known
  // length and a validator.
  bool Resumable() const noexcept;
  // The digest of everything written. Throws as DownloadDigest::Finish.
  std::array<std::uint8_t, 64> Digest();

 private:
  void Empty();

  TemporaryDownload file_;
  std::string url_;
  std::optional<DownloadDigest> digest_;
  std::string validator_;
  std::int64_t length_ = -1;  // of the whole file on the server; -1 unknown
  bool startedOver_ = false;
};

}  // namespace tarnwell
