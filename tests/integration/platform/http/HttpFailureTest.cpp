/*
 * Runs the real HTTP client against loopback servers that break off, stall, contradict themselves
 * or never answer, and checks the exception that comes out. Most tests script a server, send one
 * request through a client with short time limits, and compare class name and message as text.
 * Where a body is involved they also check how many work events were raised, what reached the
 * sink, or how much the server could send. The last tests need no reply: they cover failures while
 * connecting, and bad settings that must be caught before a connection is made.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "HttpTestHelpers.h"
#include "RawHttpServer.h"
#include "ScopedFd.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpErrors.h"

namespace tarnwell::test {
namespace {

using namespace std::chrono_literals;

struct Failure {
  std::string className;
  std::string message;
};

// Catches by the base class and keeps the name and text, so that one table can hold different
// exception types. If nothing is thrown, the test is marked as failed and two empty strings come
// back; the caller carries on.
Failure FailureOf(HttpClient& client, const std::string& url) {
  StringSink sink;
  try {
    client.Get(url, sink);
  } catch (const Exception& error) {
    return {error.ClassName(), error.Message()};
  }
  ADD_FAILURE() << "threw nothing";
  return {};
}

TEST(HttpFailure, BrokenRepliesFailWithTheirClassAndMessage) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string className;
    std::string message;
    // Expected count of end events, and of begin events too: 1 once the body was begun, 0 when the
    // reply fails before that.
    int ends;
  };
  const std::string closed = "Connection Closed Gracefully.";
  // The chunk size "10" is hexadecimal, so 16 bytes are due and 10 arrive: the chunk is cut in the
  // middle. With an announced length the same 10 bytes give a different class, EIdReadShort, whose
  // message names both numbers. Closing and resetting count alike, except where the close itself
  // marks the end of the body.
  const Case cases[] = {
      {"close before the status line", ScriptedReply{{}, AfterReply::Close}, "EIdConnClosedGracefully", closed, 0},
      {"reset before the status line", ScriptedReply{{}, AfterReply::Reset}, "EIdConnClosedGracefully", closed, 0},
      {"close inside a chunked body",
       SimpleReply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "10\r\n0123456789"), "EIdConnClosedGracefully",
       closed, 1},
      {"reset inside a chunked body",
       SimpleReply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "10\r\n0123456789", AfterReply::Reset),
       "EIdConnClosedGracefully", closed, 1},
      {"close before the announced length", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 100"}, "0123456789"),
       "EIdReadShort", "Connection closed after 10 of 100 announced bytes.", 1},
      {"reset before the announced length",
       SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 100"}, "0123456789", AfterReply::Reset), "EIdReadShort",
       "Connection closed after 10 of 100 announced bytes.", 1},
      // Only a close ends such a body; after a reset it may be any part of it.
      {"reset inside a body that runs until the close", SimpleReply("HTTP/1.1 200 OK", {}, "tail", AfterReply::Reset),
       "EIdSocketError", "Socket Error # 10054\r\nConnection reset by peer.", 1},
      {"conflicting lengths", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 10", "Content-Length: 4"}, "0123456789"),
       "EIdInvalidReply", "The reply announces conflicting lengths for its body (Content-Length).", 0},
      {"conflicting lengths in one list", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 10, 4"}, "0123456789"),
       "EIdInvalidReply", "The reply announces conflicting lengths for its body (Content-Length).", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(c.reply);
    CurlHttpClient client;
    WorkLog log;
    log.Attach(client);
    const Failure failure = FailureOf(client, server.Url("/f.bin"));
    EXPECT_EQ(failure.className, c.className);
    EXPECT_EQ(failure.message, c.message);
    // The log stays attached to the client, so the counts are read before the text form's request
    // can add to them.
    EXPECT_EQ(log.ends, c.ends);
    EXPECT_EQ(log.begins, c.ends);
    // The text form fails alike.
    try {
      client.Get(server.Url("/f.bin"));
      ADD_FAILURE() << "text form threw nothing";
    } catch (const Exception& error) {
      EXPECT_EQ(error.ClassName(), c.className);
    }
  }
}

TEST(HttpFailure, StalledReplyTimesOut) {
  // One server is silent from the start, the other stops after 10 of 100 bytes. Both hold the
  // connection open, so the second is a timeout and not a short read.
  const ScriptedReply stalls[] = {
      ScriptedReply{{}, AfterReply::Hold},
      ScriptedReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"}}, AfterReply::Hold},
  };
  for (const auto& stall : stalls) {
    RawHttpServer server(stall);
    // Connecting to loopback is quick, so the limit that runs out is the second one, 1 s.
    CurlHttpClient client(HttpTimeLimits{2000ms, 1s});
    const Failure failure = FailureOf(client, server.Url("/"));
    EXPECT_EQ(failure.className, "EIdReadTimeout");
    EXPECT_EQ(failure.message, "Read timed out.");
  }
}

// The refusal rests on the header alone: no begin event is raised and the sink stays empty, so
// compressed bytes cannot end up stored as the file.
TEST(HttpFailure, AnEncodedFileBodyIsRefusedBeforeAnyByteIsStored) {
  RawHttpServer server(
      SimpleReply("HTTP/1.1 200 OK", {"Content-Encoding: gzip", "Content-Length: 4"}, "\x1f\x8b\x08\x00"));
  CurlHttpClient client;
  WorkLog log;
  log.Attach(client);
  StringSink sink;
  const auto refused = Thrown<EIdInvalidReply>([&] { client.Get(server.Url("/f.bin"), sink); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Message(),
            "The reply's body is encoded (Content-Encoding: gzip), although only identity was accepted.");
  EXPECT_EQ(sink.bytes, "");
  EXPECT_EQ(log.begins, 0);
}

TEST(HttpFailure, TheTextFormTakesNoMoreThanItsLimit) {
  // Exactly 65536 bytes are accepted and 65537 refused. These replies announce no length, so the
  // client has to count what arrives.
  const std::string limit(kMaxTextReply, 'a');
  {
    RawHttpServer server(SimpleReply("HTTP/1.1 200 OK", {}, limit + "b"));  // one byte too many, no length
    CurlHttpClient client;
    const auto refused = Thrown<EIdInvalidReply>([&] { client.Get(server.Url("/")); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Message(), "The reply is longer than 65536 bytes.");
  }
  {
    RawHttpServer server(SimpleReply("HTTP/1.1 200 OK", {}, limit));
    CurlHttpClient client;
    EXPECT_EQ(client.Get(server.Url("/")), limit);
  }
  {
    // An error body keeps its start; one that does not end is not read on.
    RawHttpServer server(SimpleReply("HTTP/1.1 500 Oops", {}, limit + std::string(200000, 'z')));
    CurlHttpClient client;
    const auto failed = Thrown<EIdHTTPProtocolException>([&] { client.Get(server.Url("/")); });
    ASSERT_TRUE(failed);
    // An error body over the limit is cut, not refused: of 265536 bytes the first 65536 remain.
    // The tail is made of 'z', so one byte too many would show.
    EXPECT_EQ(failed->ErrorMessage(), limit);
  }
}

// An error body without end, as a broken server may send: after the 64 KiB
// kept for the message the client stops reading and closes the connection,
// so that the next request gets a fresh one and the server stops sending.
TEST(HttpFailure, AnEndlessErrorBodyIsCutAfterItsKeptStart) {
  // Hold keeps the connection open after the last piece, so the client cannot take a close for the
  // end of the body.
  ScriptedReply endless{{{"HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n\r\n"}}, AfterReply::Hold};
  constexpr std::size_t kPieces = 1024;  // 64 MiB in all, more than any socket buffers hold
  for (std::size_t i = 0; i < kPieces; ++i) endless.chunks.push_back({std::string(65536, 'e')});
  for (const bool stream : {true, false}) {
    SCOPED_TRACE(stream ? "stream" : "text");
    RawHttpServer server(
        std::vector<ScriptedReply>{endless, SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 2"}, "ok")});
    CurlHttpClient client(HttpTimeLimits{2000ms, 5s});
    StringSink sink;
    const auto failed = Thrown<EIdHTTPProtocolException>([&] {
      if (stream) {
        client.Get(server.Url("/f.bin"), sink);
      } else {
        client.Get(server.Url("/"));
      }
    });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->ErrorMessage(), std::string(kMaxTextReply, 'e'));
    // The client broke off the reading itself, yet the outcome still reports the status, not a
    // cancel or a network failure.
    EXPECT_EQ(client.LastReply().outcome, HttpOutcome::StatusFailure);
    EXPECT_EQ(client.Get(server.Url("/")), "ok");
    EXPECT_EQ(server.Connections(), 2);
    // The bound is loose, 32 of 64 MiB, because socket buffers take in some data that the client
    // never reads.
    EXPECT_LT(server.BytesSent(), kPieces * 65536 / 2);
  }
}

TEST(HttpFailure, TheQueryEndsAfterItsWholeTimeHoweverSlowlyBytesCome) {
  // One byte every 200 ms: never a stall, never an end.
  ScriptedReply trickle{{{"HTTP/1.1 200 OK\r\n\r\n"}}, AfterReply::Hold};
  // The script lasts about 20 s, and its 200 ms gaps never reach the 5 s stall limit. The third
  // limit, 1500 ms for the whole query, ends it after about seven bytes.
  for (int i = 0; i < 100; ++i) trickle.chunks.push_back({"x", 200ms});
  RawHttpServer server(trickle);
  CurlHttpClient client(HttpTimeLimits{2000ms, 5s, 1500ms});
  const auto failed = Thrown<EIdReadTimeout>([&] { client.Get(server.Url("/")); });
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->Message(), "Read timed out.");
}

TEST(HttpFailure, ConnectFailuresAreSocketErrors) {
  const int closedPort = FreeLoopbackPort();
  const std::string refused = "Socket Error # 10061\r\nConnection refused.";
  CurlHttpClient client;
  EXPECT_EQ(FailureOf(client, "http://127.0.0.1:" + std::to_string(closedPort) + "/").message, refused);
  // The .invalid domain is reserved and never resolves, so this needs no outside server.
  EXPECT_EQ(FailureOf(client, "http://no-such-host.invalid/f.bin").message, "Socket Error # 11001\r\nHost not found.");

  // From here on the client must go to the proxy. The .example host does not resolve either, so
  // "refused" instead of "not found" shows that the proxy's port was tried.
  client.ProxyParams = {"127.0.0.1", closedPort};
  const Failure proxyRefused = FailureOf(client, "http://update.dolvin.example/");
  EXPECT_EQ(proxyRefused.className, "EIdSocketError");
  EXPECT_EQ(proxyRefused.message, refused);
  // The proxy host is taken as a bare name. An account, a scheme or a blank in it is not taken
  // apart; the whole text counts as a host that cannot be found.
  for (const char* proxyHost : {"no-such-proxy.invalid", "user:secret@127.0.0.1", "http://127.0.0.1", "a b"}) {
    SCOPED_TRACE(proxyHost);
    client.ProxyParams = {proxyHost, 3128};
    EXPECT_EQ(FailureOf(client, "http://update.dolvin.example/").message, "Socket Error # 11001\r\nHost not found.");
  }
}

TEST(HttpFailure, ConnectThatIsNeverAnsweredTimesOut) {
  // A listener that accepts nothing: once its backlog is full, the kernel
  // drops further connection attempts unanswered.
  ScopedFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.Get(), 0), 0);
  // The socket was bound to port 0, so the kernel chose the port. It is read back into address,
  // which the fillers and the URL below use.
  ASSERT_EQ(::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<ScopedFd> fillers;
  // The fillers do not block, so connect returns at once even when unanswered. The vector keeps
  // them open, because closing them could free places in the queue.
  for (int i = 0; i < 4; ++i) {
    fillers.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ::connect(fillers.back().Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  CurlHttpClient client(HttpTimeLimits{500ms, 10s});
  const Failure failure = FailureOf(client, "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
  EXPECT_EQ(failure.className, "EIdSocketError");
  EXPECT_EQ(failure.message, "Socket Error # 10060\r\nConnection timed out.");
}

TEST(HttpFailure, BadUrlsAndProxyWithoutPortFailBeforeConnecting) {
  RawHttpServer server(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 0"}, ""));
  const std::string hostAndPath = "127.0.0.1:" + std::to_string(server.Port()) + "/f.bin";
  CurlHttpClient client;
  // No scheme, an empty scheme, a scheme other than HTTP, and an empty URL all end in the same
  // error.
  for (const std::string& url : {hostAndPath, "//" + hostAndPath, "ftp://" + hostAndPath, std::string()}) {
    SCOPED_TRACE(url);
    const Failure failure = FailureOf(client, url);
    EXPECT_EQ(failure.className, "EIdUnknownProtocol");
    EXPECT_EQ(failure.message, "Unknown Protocol");
  }
  // Port 0 counts as no port given. The URL is now a good one, so the proxy setting alone causes
  // this failure.
  client.ProxyParams = {"127.0.0.1", 0};
  const Failure failure = FailureOf(client, "http://" + hostAndPath);
  EXPECT_EQ(failure.className, "EIdPortRequired");
  EXPECT_EQ(failure.message, "");
  // None of the five attempts may have reached the server.
  EXPECT_EQ(server.Connections(), 0);
}

}  // namespace
}  // namespace tarnwell::test
