#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/HttpClient.h"

namespace tarnwell {

// The status line and the headers of a reply, collected line by line.
class ReplyHead {
 public:
  enum class Step { Line, Interim, Final };

  // Takes one header line, line end included. Returns Interim when the line
  // ended the headers of a 100 reply (the head then starts afresh), Final when
  // it ended those of the final reply. Lines after the final reply (trailers)
  // are ignored.
  Step AddLine(std::string_view line);

  bool Complete() const noexcept { return complete_; }
  int Status() const noexcept { return status_; }
  const std::string& StatusLine() const noexcept { return statusLine_; }
  const std::string& ContentType() const noexcept { return contentType_; }
  bool Chunked() const noexcept { return chunked_; }
  std::optional<std::int64_t> ContentLength() const noexcept { return contentLength_; }
  // Content-Length given more than once, or as a list, with different values:
  // the body's end is ambiguous.
  bool ConflictingLengths() const noexcept { return conflictingLengths_; }
  // The Content-Encoding codings other than "identity", as received; empty
  // when the body is sent as it is.
  const std::string& ContentEncoding() const noexcept { return contentEncoding_; }

  // Validators and the range of a partial reply; empty or none when absent.
  const std::string& ETag() const noexcept { return etag_; }
  const std::string& LastModified() const noexcept { return lastModified_; }
  // None when absent or not of the form "bytes first-last/total" (or "/*").
  std::optional<HttpContentRange> ContentRange() const noexcept { return contentRange_; }
  // Retry-After in seconds from now, a date counted from the local clock;
  // none when absent or unreadable, 0 for a date already past.
  std::optional<std::int64_t> RetryAfterSeconds(std::int64_t now) const;

  // Whether the status fails the request: anything outside 2xx, and any
  // status but 201 that carries a Location (a redirect that is not followed).
  bool Failing() const noexcept;
  // Whether a body follows the headers.
  bool HasBody() const noexcept;

 private:
  void AddContentLength(std::string_view value);

  bool complete_ = false;
  bool sawStatus_ = false;
  int status_ = 0;
  std::string statusLine_;
  std::string contentType_;
  bool chunked_ = false;
  bool hasLocation_ = false;
  std::optional<std::int64_t> contentLength_;
  bool conflictingLengths_ = false;
  std::string contentEncoding_;
  std::string etag_;
  std::string lastModified_;
  std::optional<HttpContentRange> contentRange_;
  std::string retryAfter_;
};

}  // namespace tarnwell
