// The rules of retrying and resuming that hold on every system: when to try
// again and after how long, which validator to ask with, what a record of a
// kept part may hold, and what a reply to a request for the rest means.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dmApplication/DownloadResume.h"
#include "dmApplication/RetryPolicy.h"

namespace tarnwell::test {
namespace {

HttpReplyFacts Ended(HttpOutcome outcome, int status = 0, std::optional<std::int64_t> retryAfter = std::nullopt) {
  HttpReplyFacts facts;
  facts.outcome = outcome;
  facts.status = status;
  facts.retryAfterSeconds = retryAfter;
  return facts;
}

TEST(RetryPolicy, OnlyFailuresThatMayPassAreTriedAgainAfterADoublingWait) {
  struct Row {
    const char* name;
    HttpReplyFacts reply;
    int attempt;
    std::optional<std::uint32_t> wait;  // with no spread (0.5)
  };
  const Row rows[] = {
      {"a network failure", Ended(HttpOutcome::NetworkFailure), 1, 2000},
      {"the fourth", Ended(HttpOutcome::NetworkFailure), 4, 16000},
      {"after the fifth, none", Ended(HttpOutcome::NetworkFailure), 5, std::nullopt},
      {"500", Ended(HttpOutcome::StatusFailure, 500), 2, 4000},
      {"599", Ended(HttpOutcome::StatusFailure, 599), 1, 2000},
      {"408", Ended(HttpOutcome::StatusFailure, 408), 1, 2000},
      {"429", Ended(HttpOutcome::StatusFailure, 429), 1, 2000},
      {"404", Ended(HttpOutcome::StatusFailure, 404), 1, std::nullopt},
      {"416", Ended(HttpOutcome::StatusFailure, 416), 1, std::nullopt},
      {"302", Ended(HttpOutcome::StatusFailure, 302), 1, std::nullopt},
      {"a refused reply or a local failure", Ended(HttpOutcome::OtherFailure), 1, std::nullopt},
      {"a cancel", Ended(HttpOutcome::Cancelled), 1, std::nullopt},
      {"Retry-After longer than the wait", Ended(HttpOutcome::StatusFailure, 503, 7), 1, 7000},
      {"Retry-After shorter than the wait", Ended(HttpOutcome::StatusFailure, 503, 1), 3, 8000},
      {"Retry-After of a minute", Ended(HttpOutcome::StatusFailure, 429, 60), 1, 60000},
      {"Retry-After of more than a minute", Ended(HttpOutcome::StatusFailure, 429, 61), 1, std::nullopt},
  };
  const RetryPolicy policy;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(WaitBeforeRetry(policy, row.attempt, row.reply, 0.5), row.wait);
  }
  // The spread moves a wait by at most a tenth either way.
  const HttpReplyFacts cut = Ended(HttpOutcome::NetworkFailure);
  EXPECT_EQ(WaitBeforeRetry(policy, 2, cut, 0.0), 3600u);
  EXPECT_EQ(WaitBeforeRetry(policy, 2, cut, 0.999999), 4399u);
}

TEST(ResumeRecord, OnlyAnExactRecordOfPrintableTextIsTaken) {
  const ResumeRecord record{"http://h/files/New.bin", "\"abc\"", 1048576};
  const std::string text = FormatResumeRecord(record);
  const auto read = ParseResumeRecord(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->url, record.url);
  EXPECT_EQ(read->validator, record.validator);
  EXPECT_EQ(read->length, record.length);

  const auto with = [&](const std::string& from, const std::string& to) {
    std::string changed = text;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  struct Row {
    const char* name;
    std::string text;
  };
  const Row refused[] = {
      {"empty", ""},
      {"cut short", text.substr(0, text.size() - 1)},
      {"a line more", text + "path /etc/passwd\n"},
      {"another heading", with("partial download", "partial downloads")},
      {"lines in another order", with("url http://h/files/New.bin\nvalidator \"abc\"\n",
                                      "validator \"abc\"\nurl http://h/files/New.bin\n")},
      {"a header in the validator", with("\"abc\"", "\"abc\"\rX-Injected: 1")},
      {"an empty validator", with("\"abc\"", "")},
      {"a control character in the URL", with("New.bin", "New\x1b.bin")},
      {"a length of 0", with("1048576", "0")},
      {"a negative length", with("1048576", "-5")},
      {"a signed length", with("1048576", "+5")},
      {"a length with a leading zero", with("1048576", "01048576")},
      {"a length with more", with("1048576", "1048576 bytes")},
      {"a length too large", with("1048576", "99999999999999999999")},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(ParseResumeRecord(row.text));
  }
}

TEST(ResumeRecord, IfRangeTakesAStrongETagElseTheDate) {
  HttpReplyFacts reply;
  reply.lastModified = "Tue, 15 Nov 1994 08:12:31 GMT";
  reply.etag = "\"a1\"";
  EXPECT_EQ(RangeValidator(reply), "\"a1\"");
  reply.etag = "W/\"a1\"";
  EXPECT_EQ(RangeValidator(reply), reply.lastModified);
  reply.lastModified.clear();
  EXPECT_EQ(RangeValidator(reply), "");
  reply.etag = "\"a\x7f\"";
  EXPECT_EQ(RangeValidator(reply), "");
}

TEST(ResumeReply, OnlyA206ForExactlyTheRestOfTheSameFileContinues) {
  const auto partial = [](std::int64_t first, std::int64_t last, std::int64_t total, const std::string& etag) {
    HttpReplyFacts reply;
    reply.status = 206;
    reply.contentRange = HttpContentRange{first, last, total};
    reply.contentLength = last - first + 1;
    reply.etag = etag;
    return reply;
  };
  HttpReplyFacts whole;
  whole.status = 200;
  HttpReplyFacts noRange = partial(400, 999, 1000, "\"v1\"");
  noRange.contentRange.reset();
  HttpReplyFacts wrongLength = partial(400, 999, 1000, "\"v1\"");
  wrongLength.contentLength = 10;
  struct Row {
    const char* name;
    HttpReplyFacts reply;
    ResumeAnswer answer;
  };
  const Row rows[] = {
      {"the rest", partial(400, 999, 1000, "\"v1\""), ResumeAnswer::Continue},
      {"the rest, no ETag sent", partial(400, 999, 1000, ""), ResumeAnswer::Continue},
      {"the whole file", whole, ResumeAnswer::StartOver},
      {"another start", partial(399, 999, 1000, "\"v1\""), ResumeAnswer::Mismatch},
      {"another total", partial(400, 1000, 1001, "\"v1\""), ResumeAnswer::Mismatch},
      {"an unknown total", partial(400, 999, -1, "\"v1\""), ResumeAnswer::Mismatch},
      {"short of the end", partial(400, 998, 1000, "\"v1\""), ResumeAnswer::Mismatch},
      {"another file", partial(400, 999, 1000, "\"v2\""), ResumeAnswer::Mismatch},
      {"no range", noRange, ResumeAnswer::Mismatch},
      {"a length not of the range", wrongLength, ResumeAnswer::Mismatch},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ResumeVerdict verdict = JudgeResumeReply(400, 1000, "\"v1\"", row.reply);
    EXPECT_EQ(verdict.answer, row.answer) << verdict.reason;
    EXPECT_EQ(verdict.reason.empty(), row.answer != ResumeAnswer::Mismatch);
  }
}

}  // namespace
}  // namespace tarnwell::test
