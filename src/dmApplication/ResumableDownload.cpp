#include "dmApplication/ResumableDownload.h"

#include <algorithm>

#include "dmApplication/WorkflowErrors.h"
#include "platform/FileStream.h"

namespace tarnwell {

ResumableDownload::ResumableDownload(TemporaryDownload file, std::string url, bool digested,
                                     const std::optional<ResumeRecord>& record)
    : file_(std::move(file)), url_(std::move(url)) {
  if (record) {
    validator_ = record->validator;
    length_ = record->length;
  }
  // Bytes an earlier run left are read only once the server confirms them.
  if (digested) {
    digest_.emplace(
        [this](std::uint64_t offset, char* data, std::size_t size) { return file_.ReadAt(offset, data, size); });
  }
}

void ResumableDownload::Write(const char* data, std::size_t size) {
  file_.Write(data, size);
  if (digest_) digest_->Landed(file_.BytesWritten());
}

HttpRange ResumableDownload::NextRange() {
  const auto written = static_cast<std::int64_t>(BytesWritten());
  if (written == 0 || length_ <= 0) return {};
  // A file complete on disk still asks for its last byte: the server's
  // answer confirms that it is still the same file.
  if (written >= length_) {
    const auto cut = static_cast<std::uint64_t>(length_ - 1);
    if (digest_) {
      digest_->Reset(cut, [&] { file_.Truncate(cut); });
    } else {
      file_.Truncate(cut);
    }
    if (cut == 0) return {};
  }
  return {static_cast<std::int64_t>(BytesWritten()), validator_};
}

std::int64_t ResumableDownload::ReplyBegins(const HttpRange& range, const HttpReplyFacts& reply) {
  if (range.from > 0 && range.from == static_cast<std::int64_t>(BytesWritten())) {
    const ResumeVerdict verdict = JudgeResumeReply(range.from, length_, validator_, reply);
    if (verdict.answer == ResumeAnswer::Mismatch) {
      throw EResumeMismatch(
          "The server's reply to the request for the rest of the download does not continue the "
          "part on disk: " +
          verdict.reason + ".");
    }
    if (verdict.answer == ResumeAnswer::Continue) {
      // The part from an earlier run is read now, while the rest arrives.
      if (digest_) digest_->Landed(BytesWritten());
      return range.from;
    }
  }
  Empty();
  length_ = reply.contentLength.value_or(-1) > 0 ? *reply.contentLength : -1;
  validator_ = RangeValidator(reply);
  // Written before the first byte, so that a kill from here on leaves a file
  // that the next run can tell. Without it a later run only starts afresh.
  if (!validator_.empty() && length_ > 0) {
    try {
      file_.WriteRecord(FormatResumeRecord({url_, validator_, length_}));
    } catch (const EFCreateError&) {
    }
  }
  return 0;
}

bool ResumableDownload::StartOverOnce() {
  if (startedOver_) return false;
  startedOver_ = true;
  Empty();
  length_ = -1;
  validator_.clear();
  return true;
}

bool ResumableDownload::Resumable() const noexcept { return BytesWritten() > 0 && length_ > 0 && !validator_.empty(); }

std::array<std::uint8_t, 64> ResumableDownload::Digest() {
  if (!digest_) return {};
  return digest_->Finish(BytesWritten());
}

void ResumableDownload::Empty() {
  if (BytesWritten() == 0) return;
  if (digest_) {
    digest_->Reset(0, [&] { file_.Truncate(0); });
  } else {
    file_.Truncate(0);
  }
}

}  // namespace tarnwell
