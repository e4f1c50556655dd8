#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/HttpClient.h"

namespace tarnwell {

// What a partial download kept between runs must match to be continued: the
// URL it came from, the validator its server gave it, and its whole length.
// Written beside the partial file; read back as the user's own, yet never
// trusted for more than a request that the server's answer must confirm.
struct ResumeRecord {
  std::string url;
  std::string validator;
  std::int64_t length = 0;
};

std::string FormatResumeRecord(const ResumeRecord& record);
// None unless text is exactly a record as FormatResumeRecord writes it, with
// a URL and validator of printable text and a length above 0.
std::optional<ResumeRecord> ParseResumeRecord(std::string_view text);

// The validator that If-Range may carry for the file of reply: its ETag when
// it is a strong one, else its Last-Modified; empty when it has neither, or
// only one that is not a short line of printable ASCII.
std::string RangeValidator(const HttpReplyFacts& reply);

// What a successful reply to the request for the bytes from `from` on of a
// file of `length` bytes, last known by `validator`, means for the part on disk.
enum class ResumeAnswer {
  Continue,   // a 206 for exactly the rest of that file: append
  StartOver,  // the whole file: write it from byte zero
  Mismatch,   // some other part or another file: the part on disk must go
};
struct ResumeVerdict {
  ResumeAnswer answer = ResumeAnswer::StartOver;
  std::string reason;  // for a mismatch
};
ResumeVerdict JudgeResumeReply(std::int64_t from, std::int64_t length, const std::string& validator,
                               const HttpReplyFacts& reply);

}  // namespace tarnwell
