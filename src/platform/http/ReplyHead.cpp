#include "platform/http/ReplyHead.h"

#include <algorithm>
#include <cctype>
#include <charconv>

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

}  // namespace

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
