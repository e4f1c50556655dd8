#include "dmApplication/DownloadResume.h"

#include <algorithm>
#include <charconv>

#include "platform/HttpClient.h"
#include "utils/MessageQuote.h"

namespace tarnwell {

namespace {

constexpr std::string_view kRecordHeading = "Tarnwell Updater partial download\n";
constexpr std::string_view kUrlKey = "url ";
constexpr std::string_view kValidatorKey = "validator ";
constexpr std::string_view kLengthKey = "length ";
constexpr std::size_t kLongestValidator = 512;

// One header value's worth: no line end or other control character that
// could split the request it is sent in.
bool IsPrintableLine(std::string_view text, std::size_t longest) {
  return !text.empty() && text.size() <= longest &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

// The value of the line "<key><value>\n" at the start of text, which moves past it.
std::optional<std::string_view> TakeLine(std::string_view& text, std::string_view key) {
  if (text.substr(0, key.size()) != key) return std::nullopt;
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view value = text.substr(key.size(), end - key.size());
  text.remove_prefix(end + 1);
  return value;
}

}  // namespace

std::string FormatResumeRecord(const ResumeRecord& record) {
  return std::string(kRecordHeading) + std::string(kUrlKey) + record.url + "\n" + std::string(kValidatorKey) +
         record.validator + "\n" + std::string(kLengthKey) + std::to_string(record.length) + "\n";
}

std::optional<ResumeRecord> ParseResumeRecord(std::string_view text) {
  if (text.substr(0, kRecordHeading.size()) != kRecordHeading) return std::nullopt;
  text.remove_prefix(kRecordHeading.size());
  const auto url = TakeLine(text, kUrlKey);
  const auto validator = TakeLine(text, kValidatorKey);
  const auto length = TakeLine(text, kLengthKey);
  if (!url || !validator || !length || !text.empty()) return std::nullopt;
  if (!IsPrintableLine(*url, kMaxTextReply) || !IsPrintableLine(*validator, kLongestValidator)) return std::nullopt;
  ResumeRecord record{std::string(*url), std::string(*validator), 0};
  const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), record.length);
  // Digits only, as written: no sign, no leading zero.
  if (error != std::errc{} || end != length->data() + length->size() || record.length <= 0 || (*length)[0] == '0') {
    return std::nullopt;
  }
  return record;
}

std::string RangeValidator(const HttpReplyFacts& reply) {
  // A weak ETag (W/"...") may not be used for a range: it allows other bytes.
  if (reply.etag.size() >= 2 && reply.etag.front() == '"' && reply.etag.back() == '"' &&
      IsPrintableLine(reply.etag, kLongestValidator)) {
    return reply.etag;
  }
  if (IsPrintableLine(reply.lastModified, kLongestValidator)) return reply.lastModified;
  return {};
}

ResumeVerdict JudgeResumeReply(std::int64_t from, std::int64_t length, const std::string& validator,
                               const HttpReplyFacts& reply) {
  if (reply.status != 206) return {ResumeAnswer::StartOver, {}};
  const auto mismatch = [](std::string reason) { return ResumeVerdict{ResumeAnswer::Mismatch, std::move(reason)}; };
  if (!reply.contentRange) return mismatch("it holds no readable Content-Range");
  const HttpContentRange& range = *reply.contentRange;
  if (range.first != from) {
    return mismatch("it starts at byte " + std::to_string(range.first) + " where byte " + std::to_string(from) +
                    " was asked for");
  }
  if (range.total != length) {
    return mismatch("it is of a file of " +
                    (range.total < 0 ? std::string("unknown length") : std::to_string(range.total) + " bytes") +
                    " where " + std::to_string(length) + " bytes were expected");
  }
  if (range.last != length - 1) {
    return mismatch("it ends at byte " + std::to_string(range.last) + ", before the file's end");
  }
  if (reply.contentLength && *reply.contentLength != range.last - range.first + 1) {
    return mismatch("its Content-Length does not match its Content-Range");
  }
  const bool byETag = !validator.empty() && validator.front() == '"';
  const std::string& now = byETag ? reply.etag : reply.lastModified;
  if (!validator.empty() && !now.empty() && now != validator) {
    return mismatch("the file changed (" + std::string(byETag ? "ETag " : "Last-Modified ") + QuoteForMessage(now) +
                    " where " + QuoteForMessage(validator) + " was asked for)");
  }
  return {ResumeAnswer::Continue, {}};
}

}  // namespace tarnwell
