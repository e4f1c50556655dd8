#include "platform/http/ReplyHead.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <curl/curl.h>

#include "utils/AsciiText.h"

namespace tarnwell {
namespace {

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Calls each with every blank-trimmed item of a comma-separated header value.
template <typename Each>
void ForEachListItem(std::string_view value, Each each) {
  for (;;) {
    const auto comma = value.find(',');
    each(TrimBlanks(value.substr(0, comma)));
    if (comma == std::string_view::npos) return;
    value.remove_prefix(comma + 1);
  }
}

// A whole number of digits only, as the range and the delay are written.
std::optional<std::int64_t> Digits(std::string_view text) {
  std::int64_t value = 0;
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<HttpContentRange> ParseContentRange(std::string_view value) {
  constexpr std::string_view kUnit = "bytes ";
  if (value.size() <= kUnit.size() || !SameTextIgnoringCase(value.substr(0, kUnit.size()), kUnit)) {
    return std::nullopt;
  }
  value.remove_prefix(kUnit.size());
  const auto dash = value.find('-');
  const auto slash = value.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  const auto first = Digits(value.substr(0, dash));
  const auto last = Digits(value.substr(dash + 1, slash - dash - 1));
  const std::string_view totalText = value.substr(slash + 1);
  const auto total = totalText == "*" ? std::optional<std::int64_t>(-1) : Digits(totalText);
  if (!first || !last || !total || *last < *first || (*total >= 0 && *last >= *total)) return std::nullopt;
  return HttpContentRange{*first, *last, *total};
}

}  // namespace

std::optional<std::int64_t> ReplyHead::RetryAfterSeconds(std::int64_t now) const {
  if (retryAfter_.empty()) return std::nullopt;
  if (const auto seconds = Digits(retryAfter_)) return seconds;
  const time_t at = curl_getdate(retryAfter_.c_str(), nullptr);
  if (at < 0) return std::nullopt;
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(at) - now);
}

void ReplyHead::AddContentLength(std::string_view value) {
  ForEachListItem(value, [this](std::string_view item) {
    std::int64_t length = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), length);
    if (error != std::errc{} || end != item.data() + item.size() || length < 0) return;
    if (contentLength_ && *contentLength_ != length) conflictingLengths_ = true;
    contentLength_ = length;
  });
}

ReplyHead::Step ReplyHead::AddLine(std::string_view line) {
  if (complete_) return Step::Line;
  line = WithoutLineEnd(line);

  if (!sawStatus_) {
    sawStatus_ = true;
    statusLine_ = std::string(line);
    const auto space = line.find(' ');
    if (space != std::string_view::npos) {
      const std::string_view code = line.substr(space + 1, 3);
      std::from_chars(code.data(), code.data() + code.size(), status_);
    }
    return Step::Line;
  }

  if (line.empty()) {
    if (status_ == 100) {
      *this = ReplyHead{};
      return Step::Interim;
    }
    complete_ = true;
    return Step::Final;
  }

  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return Step::Line;
  const std::string_view name = TrimBlanks(line.substr(0, colon));
  const std::string_view value = TrimBlanks(line.substr(colon + 1));
  if (SameTextIgnoringCase(name, "Content-Type")) {
    contentType_ = std::string(value);
  } else if (SameTextIgnoringCase(name, "Transfer-Encoding")) {
    chunked_ = chunked_ || ContainsIgnoringCase(value, "chunked");
  } else if (SameTextIgnoringCase(name, "Location")) {
    hasLocation_ = true;
  } else if (SameTextIgnoringCase(name, "Content-Length")) {
    AddContentLength(value);
  } else if (SameTextIgnoringCase(name, "ETag")) {
    etag_ = std::string(value);
  } else if (SameTextIgnoringCase(name, "Last-Modified")) {
    lastModified_ = std::string(value);
  } else if (SameTextIgnoringCase(name, "Content-Range")) {
    contentRange_ = ParseContentRange(value);
  } else if (SameTextIgnoringCase(name, "Retry-After")) {
    retryAfter_ = std::string(value);
  } else if (SameTextIgnoringCase(name, "Content-Encoding")) {
    ForEachListItem(value, [this](std::string_view coding) {
      if (coding.empty() || SameTextIgnoringCase(coding, "identity")) return;
      if (!contentEncoding_.empty()) contentEncoding_ += ", ";
      contentEncoding_ += coding;
    });
  }
  return Step::Line;
}

bool ReplyHead::Failing() const noexcept { return status_ < 200 || status_ > 299 || (hasLocation_ && status_ != 201); }

bool ReplyHead::HasBody() const noexcept {
  if (status_ < 200 || status_ == 204 || status_ == 304) return false;
  return chunked_ || !contentLength_ || *contentLength_ > 0;
}

}  // namespace tarnwell
