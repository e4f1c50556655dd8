/*
 * Checks how the real HTTP client reads replies that arrive as scripted: body framings, header
 * facts, text conversion, failing statuses and errors raised by its callers. Each test starts a
 * loopback server with a fixed reply, sends requests through a fresh client, and compares the sink
 * or returned text, the work events and the exception. The streaming form of Get writes to a sink,
 * while the text form returns a string, and several tests cover the rules in which the two differ.
 * LastReply is read after the request, and in one test from inside the end event as well.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "HttpTestHelpers.h"
#include "RawHttpServer.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpErrors.h"

namespace tarnwell::test {
namespace {

// Letters from a to z whose order shifts by one every 251 bytes, so that lost or swapped blocks
// are likely to show. Index 0 gives 'a' and 1 gives 'h'; index 251 gives 'q', where the plain
// cycle of 26 would give 'p'.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

TEST(HttpReply, EachFramingDeliversTheBodyWithWorkEvents) {
  const std::string big = Pattern(100000);
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string body;
    // What the begin event must report: the announced length, or 0 when the length is not known in
    // advance.
    std::int64_t max;
  };
  // The reply in pieces sends 10 body bytes along with the headers, then 50000, then the remaining
  // 49990. The trailer row announces a length of 5 for a body of 3: the chunked coding wins, so
  // "abc" is complete, the begin event says 0, and the trailer does not reach the sink.
  const Case cases[] = {
      {"announced length", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 100000"}, big), big, 100000},
      {"announced length in pieces",
       ScriptedReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + big.substr(0, 10)},
                      {big.substr(10, 50000), std::chrono::milliseconds(20)},
                      {big.substr(50010), std::chrono::milliseconds(20)}}},
       big, 100000},
      {"chunked",
       SimpleReply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"},
                   Chunked({big.substr(0, 1), big.substr(1, 70000), big.substr(70001)})),
       big, 0},
      {"chunked with trailer, mixed-case coding",
       SimpleReply("HTTP/1.1 200 OK", {"Transfer-Encoding: Chunked", "Content-Length: 5"},
                   "3\r\nabc\r\n0\r\nX-Trailer: 1\r\n\r\n"),
       "abc", 0},
      {"until the close", SimpleReply("HTTP/1.1 200 OK", {}, big), big, 0},
      {"until the close, HTTP/1.0", SimpleReply("HTTP/1.0 200 OK", {"Connection: close"}, "short"), "short", 0},
      {"an identity coding", SimpleReply("HTTP/1.1 200 OK", {"Content-Encoding: identity", "Content-Length: 2"}, "ab"),
       "ab", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(c.reply);
    CurlHttpClient client;
    WorkLog log;
    log.Attach(client);
    StringSink sink;
    client.Get(server.Url("/f.bin"), sink);
    EXPECT_EQ(sink.bytes, c.body);
    // One begin and one end per body, however many blocks it came in. The last count must equal
    // the bytes delivered, even where begin could not name a total.
    EXPECT_EQ(log.events, (std::vector<std::string>{"begin " + std::to_string(c.max), "end"}));
    EXPECT_EQ(log.Last(), static_cast<std::int64_t>(c.body.size()));
    log.ExpectBlocks();
  }
}

// What a resumed download and a retry learn of the last reply, and how the
// request ended; told to OnWorkBegin's and OnWorkEnd's handlers already.
TEST(HttpReply, TheLastReplyTellsValidatorsRangeRetryAfterAndOutcome) {
  char future[64];
  // The date is fixed once, while the table is built, and the rows before its own use up part of
  // the 30 seconds. That is why the row accepts 25 to 30.
  const std::time_t in30s = std::time(nullptr) + 30;
  std::strftime(future, sizeof future, "%a, %d %b %Y %H:%M:%S GMT", std::gmtime(&in30s));
  struct Case {
    const char* name;
    ScriptedReply reply;
    HttpReplyFacts facts;                                         // the outcome included
    // Compared in place of the retry value inside facts, since a date becomes a delay that shrinks
    // while the test runs.
    std::pair<std::int64_t, std::int64_t> retryAfter = {-1, -1};  // between these seconds; -1: none
  };
  // An asterisk as the total becomes -1, and the unit "BYTES" is read regardless of case. The
  // range 9-7 runs backwards: it is dropped, but the reply still counts as complete. The body cut
  // short keeps its announced length of 10 although 3 bytes came, so a caller can see what was
  // missing.
  const Case cases[] = {
      {"a whole file",
       SimpleReply("HTTP/1.1 200 OK",
                   {"Content-Length: 3", "ETag: \"a1\"", "Last-Modified: Tue, 15 Nov 1994 08:12:31 GMT"}, "abc"),
       {200, false, "\"a1\"", "Tue, 15 Nov 1994 08:12:31 GMT", 3, std::nullopt, std::nullopt, HttpOutcome::Complete}},
      {"a part",
       SimpleReply("HTTP/1.1 206 Partial Content", {"Content-Length: 3", "Content-Range: bytes 7-9/10"}, "abc"),
       {206, false, "", "", 3, HttpContentRange{7, 9, 10}, std::nullopt, HttpOutcome::Complete}},
      {"a part of unknown length, chunked",
       SimpleReply("HTTP/1.1 206 Partial Content", {"Transfer-Encoding: chunked", "Content-Range: BYTES 7-9/*"},
                   Chunked({"abc"})),
       {206, false, "", "", std::nullopt, HttpContentRange{7, 9, -1}, std::nullopt, HttpOutcome::Complete}},
      {"a range that cannot be",
       SimpleReply("HTTP/1.1 206 Partial Content", {"Content-Length: 3", "Content-Range: bytes 9-7/10"}, "abc"),
       {206, false, "", "", 3, std::nullopt, std::nullopt, HttpOutcome::Complete}},
      {"503 with a delay",
       SimpleReply("HTTP/1.1 503 Busy", {"Content-Length: 0", "Retry-After: 120"}, ""),
       {503, true, "", "", 0, std::nullopt, 120, HttpOutcome::StatusFailure},
       {120, 120}},
      {"429 with a date",
       SimpleReply("HTTP/1.1 429 Too Many", {"Content-Length: 0", std::string("Retry-After: ") + future}, ""),
       {429, true, "", "", 0, std::nullopt, 30, HttpOutcome::StatusFailure},
       {25, 30}},
      {"a delay that is no number",
       SimpleReply("HTTP/1.1 503 Busy", {"Content-Length: 0", "Retry-After: soon"}, ""),
       {503, true, "", "", 0, std::nullopt, std::nullopt, HttpOutcome::StatusFailure}},
      {"a body cut short",
       SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 10"}, "abc"),
       {200, false, "", "", 10, std::nullopt, std::nullopt, HttpOutcome::NetworkFailure}},
      {"a refused coding",
       SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 3", "Content-Encoding: gzip"}, "abc"),
       {200, false, "", "", 3, std::nullopt, std::nullopt, HttpOutcome::OtherFailure}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(c.reply);
    CurlHttpClient client;
    std::optional<HttpOutcome> atEnd;
    // The outcome has to be settled before the end event is raised, because a handler may decide
    // by it. For replies that raise no such event, like those with length 0, atEnd stays empty and
    // is not compared.
    client.OnWorkEnd = [&](HttpClient& sender, TWorkMode) { atEnd = sender.LastReply().outcome; };
    StringSink sink;
    // Several rows fail on purpose. Which exception comes is left to other tests; here the facts
    // must be readable after it.
    try {
      client.Get(server.Url("/f.bin"), sink);
    } catch (const Exception&) {
    }
    const HttpReplyFacts& facts = client.LastReply();
    EXPECT_EQ(facts.status, c.facts.status);
    EXPECT_EQ(facts.failing, c.facts.failing);
    EXPECT_EQ(facts.etag, c.facts.etag);
    EXPECT_EQ(facts.lastModified, c.facts.lastModified);
    EXPECT_EQ(facts.contentLength, c.facts.contentLength);
    EXPECT_EQ(facts.contentRange.has_value(), c.facts.contentRange.has_value());
    if (facts.contentRange && c.facts.contentRange) {
      EXPECT_EQ(facts.contentRange->first, c.facts.contentRange->first);
      EXPECT_EQ(facts.contentRange->last, c.facts.contentRange->last);
      EXPECT_EQ(facts.contentRange->total, c.facts.contentRange->total);
    }
    EXPECT_EQ(facts.retryAfterSeconds.has_value(), c.retryAfter.first >= 0);
    if (facts.retryAfterSeconds) {
      EXPECT_GE(*facts.retryAfterSeconds, c.retryAfter.first);
      EXPECT_LE(*facts.retryAfterSeconds, c.retryAfter.second);
    }
    EXPECT_EQ(facts.outcome, c.facts.outcome);
    if (atEnd) {
      EXPECT_EQ(*atEnd, c.facts.outcome);
    }
  }
  // A cancel is no failure of the connection.
  RawHttpServer server(ScriptedReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nabc"}}, AfterReply::Hold});
  CurlHttpClient client;
  // Disconnects at the first work event, with 3 of 100000 bytes received and the server holding
  // the connection open.
  client.OnWork = [](HttpClient& sender, TWorkMode, std::int64_t) { sender.Disconnect(); };
  StringSink sink;
  // There is no try around this call: a cancelled Get must return normally, and an exception would
  // fail the test.
  client.Get(server.Url("/f.bin"), sink);
  EXPECT_EQ(client.LastReply().outcome, HttpOutcome::Cancelled);
}

TEST(HttpReply, RepliesWithoutBodyRaiseNoEvents) {
  struct Case {
    const char* name;
    ScriptedReply reply;
  };
  const Case cases[] = {
      {"204", SimpleReply("HTTP/1.1 204 No Content", {}, "")},
      {"length 0", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 0"}, "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(c.reply);
    CurlHttpClient client;
    WorkLog log;
    log.Attach(client);
    StringSink sink;
    client.Get(server.Url("/"), sink);
    // The text form runs with the same log attached, so the check for no events covers both forms.
    EXPECT_EQ(client.Get(server.Url("/")), "");
    EXPECT_EQ(sink.bytes, "");
    EXPECT_TRUE(log.events.empty());
  }
}

TEST(HttpReply, ContinueIsSkipped) {
  // The status line argument carries a whole interim reply in front of the real one, so two heads
  // go out on one connection. The caller must see just the final body. A 102 sent on its own, by
  // contrast, is reported as a failing status further down.
  RawHttpServer server(SimpleReply("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK", {"Content-Length: 4"}, "body"));
  CurlHttpClient client;
  EXPECT_EQ(client.Get(server.Url("/")), "body");
}

TEST(HttpReply, TextKeepsLineBreaksAndBlanksAndRefusesNonAscii) {
  // The quoted text depends on the declared charset: the two bytes of the accented letter become
  // one "?" under utf-8 and two without a charset. The account in "u:pw@" is left out of the
  // quote, so a password in the reply does not reach the message.
  const struct {
    const char* contentType;
    std::string body;
    std::string text;  // empty: refused
    std::string quoted;
  } cases[] = {
      {"text/plain", "\r\n", "\r\n", ""},
      {"text/plain", " http://h/f.bin \n", " http://h/f.bin \n", ""},
      // A "?" in place of a character would name another file than the one meant.
      {"text/plain; charset=utf-8", "http://h/caf\xC3\xA9.bin", "", "http://h/caf?.bin"},
      {"text/html", "http://u:pw@h/caf\xC3\xA9", "", "http://h/caf??"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType);
    RawHttpServer server(SimpleReply(
        "HTTP/1.1 200 OK",
        {std::string("Content-Type: ") + c.contentType, "Content-Length: " + std::to_string(c.body.size())}, c.body));
    CurlHttpClient client;
    // An empty expected text marks a row that must be refused, so a reply that is really empty
    // cannot be tested in this table.
    if (!c.text.empty()) {
      EXPECT_EQ(client.Get(server.Url("/")), c.text);
      continue;
    }
    const auto refused = Thrown<EIdInvalidReply>([&] { client.Get(server.Url("/")); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Message(), "The reply holds characters outside ASCII: \"" + c.quoted + "\"");
  }
}

TEST(HttpReply, FailingStatusesThrowWithStatusLineAndBodyAndKeepTheSinkClean) {
  struct Case {
    std::string statusLine;
    std::vector<std::string> headers;
    std::string body;
    int code;
  };
  // Redirects are not followed: the 302 is an error, and so is a 200 that carries a Location. The
  // trailing blanks of the 500 line must survive in the message.
  const Case cases[] = {
      {"HTTP/1.1 302 Found", {"Location: http://elsewhere.example/f.bin"}, "moved", 302},
      {"HTTP/1.1 200 OK", {"Location: http://elsewhere.example/f.bin"}, "here", 200},
      {"HTTP/1.1 401 Unauthorized", {"WWW-Authenticate: Basic realm=\"x\""}, "who?", 401},
      {"HTTP/1.1 407 Proxy Authentication Required", {"Proxy-Authenticate: Basic realm=\"x\""}, "proxy", 407},
      {"HTTP/1.1 404 Not Found", {"Content-Type: text/plain; charset=utf-8"}, "gone \xC3\xA9\r\n", 404},
      {"HTTP/1.1 500 Internal Server Error  ", {}, "broken", 500},
      {"HTTP/1.1 304 Not Modified", {}, "", 304},
      {"HTTP/1.1 102 Processing", {}, "", 102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statusLine);
    std::vector<std::string> headers = c.headers;
    // Informational replies have no body, so the 102 row gets no Content-Length.
    if (c.code >= 200) headers.push_back("Content-Length: " + std::to_string(c.body.size()));
    RawHttpServer server(SimpleReply(c.statusLine, headers, c.body));
    CurlHttpClient client;
    WorkLog log;
    log.Attach(client);
    StringSink sink;
    const auto error = Thrown<EIdHTTPProtocolException>([&] { client.Get(server.Url("/f.bin"), sink); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ClassName(), "EIdHTTPProtocolException");
    EXPECT_EQ(error->ErrorCode(), c.code);
    EXPECT_EQ(error->Message(), c.statusLine);
    // An error text is not refused for characters outside ASCII, as a successful text reply is;
    // the letter in the 404 body becomes "?".
    EXPECT_EQ(error->ErrorMessage(), c.code == 404 ? "gone ?\r\n" : c.body);
    EXPECT_EQ(sink.bytes, "");
    // An error body is read with work events like any other, although its bytes go into the
    // exception and not the sink. An empty one raises none.
    if (c.body.empty()) {
      EXPECT_TRUE(log.events.empty());
    } else {
      EXPECT_EQ(log.events, (std::vector<std::string>{"begin " + std::to_string(c.body.size()), "end"}));
      EXPECT_EQ(log.Last(), static_cast<std::int64_t>(c.body.size()));
    }
  }
}

// The status line is the service's text: quoted, it cannot steer the terminal
// or fill the screen that shows the message.
TEST(HttpReply, AFailingStatusLineIsQuotedInTheMessage) {
  // Control characters come out as a backslash, x and two hex digits, so the escape byte 1B and
  // the carriage return 0D are visible text. The long line is cut to 200 characters: 13 for
  // "HTTP/1.1 500 ", 184 of the x's and three dots.
  const std::pair<std::string, std::string> cases[] = {
      {"HTTP/1.1 500 \x1b]0;t\x07\x1b]52;c;eA==\x07\x1b[2J\rRun: x",
       "HTTP/1.1 500 \\x1B]0;t\\x07\\x1B]52;c;eA==\\x07\\x1B[2J\\x0DRun: x"},
      {"HTTP/1.1 500 " + std::string(8000, 'x'), "HTTP/1.1 500 " + std::string(184, 'x') + "..."},
  };
  for (const auto& [statusLine, message] : cases) {
    RawHttpServer server(SimpleReply(statusLine, {"Content-Length: 0"}, ""));
    CurlHttpClient client;
    StringSink sink;
    const auto error = Thrown<EIdHTTPProtocolException>([&] { client.Get(server.Url("/f.bin"), sink); });
    ASSERT_TRUE(error);
    // The code is still read correctly from a status line whose text had to be quoted or cut.
    EXPECT_EQ(error->ErrorCode(), 500);
    EXPECT_EQ(error->Message(), message);
  }
}

// A Location is normal for a 201, so it must not count as a redirect here, while the same header
// on a 200 fails in the table above.
TEST(HttpReply, CreatedWithLocationSucceeds) {
  RawHttpServer server(SimpleReply("HTTP/1.1 201 Created", {"Location: /new", "Content-Length: 3"}, "new"));
  CurlHttpClient client;
  EXPECT_EQ(client.Get(server.Url("/")), "new");
}

TEST(HttpReply, FailuresOfHandlersAndSinkEndTheReadOnceAndPropagate) {
  const std::string body = Pattern(300000);
  // Fails at its first write, as a full disk would.
  struct ThrowingSink : ByteSink {
    void Write(const char*, std::size_t) override { throw Exception("disk full"); }
  };
  for (const bool sinkFails : {false, true}) {
    SCOPED_TRACE(sinkFails ? "sink" : "handler");
    RawHttpServer server(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 300000"}, body));
    CurlHttpClient client;
    WorkLog log;
    log.Attach(client);
    if (!sinkFails) log.onWork = [](HttpClient&, std::int64_t) { throw Exception("handler failed"); };
    StringSink good;
    ThrowingSink bad;
    // The cast gives both branches a common type; without it the conditional would have two
    // unrelated sink classes and would not compile.
    ByteSink& sink = sinkFails ? static_cast<ByteSink&>(bad) : good;
    const auto error = Thrown<Exception>([&] { client.Get(server.Url("/"), sink); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), sinkFails ? "disk full" : "handler failed");
    // The end event is raised even when the read is broken off by an exception, and just once. The
    // 300000 bytes are meant to span several blocks, so a single count shows that reading stopped
    // at the first.
    EXPECT_EQ(log.ends, 1);
    EXPECT_EQ(log.counts.size(), 1u);
  }
}

}  // namespace
}  // namespace tarnwell::test
