/*
 * Drives a CurlHttpClient against a scripted RawHttpServer and calls Disconnect from its callbacks
 * or between two requests. The tests script a reply, attach handlers, run a blocking Get and then
 * compare the bytes in the sink with the recorded work events. Most replies leave the connection
 * held open after the last scripted byte, so the server does not end the transfer for the client.
 * Handlers have to be in place before Get, because they run inside it.
 */
#include <gtest/gtest.h>

#include "HttpTestHelpers.h"
#include "RawHttpServer.h"
#include "platform/http/CurlHttpClient.h"

namespace tarnwell::test {
namespace {

using namespace std::chrono_literals;

// The values repeat every 253 bytes, which does not divide a block size such as 32768: the second
// such block would start with 131, not 0. A lost, repeated or swapped block therefore changes the
// content.
std::string Bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 253);
  return bytes;
}

// How a reply marks the end of its body. max is the count expected in OnWorkBegin: the announced
// length, or 0 where the headers give none.
struct Framing {
  const char* name;
  std::string head;
  std::string (*encode)(const std::string&);
  std::int64_t max;
};

std::string Plain(const std::string& body) { return body; }
std::string OneChunk(const std::string& body) {
  // One chunk of the whole announced size, of which only body is sent.
  char size[32];
  // The size line is hexadecimal, so 400000 goes out as "61a80".
  std::snprintf(size, sizeof size, "%x\r\n", 400000);
  return size + body;
}

const Framing kFramings[] = {
    {"announced length", "HTTP/1.1 200 OK\r\nContent-Length: 400000\r\n\r\n", &Plain, 400000},
    {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", &OneChunk, 0},
    {"until the close", "HTTP/1.1 200 OK\r\n\r\n", &Plain, 0},
};

// The server sends part of the body and then nothing more; a disconnect from
// inside OnWork must end the transfer normally with exactly what was handed on.
TEST(HttpDisconnect, FromInsideWorkEndsEveryFramingNormally) {
  // 1000 bytes fit into a single work step, while 200000 need at least seven steps of at most
  // 32768 bytes.
  for (const std::size_t sent : {std::size_t{1000}, std::size_t{200000}}) {
    for (const auto& framing : kFramings) {
      SCOPED_TRACE(std::string(framing.name) + ", bytes sent: " + std::to_string(sent));
      const std::string body = Bytes(sent);
      RawHttpServer server(ScriptedReply{{{framing.head + framing.encode(body)}}, AfterReply::Hold});
      CurlHttpClient client(HttpTimeLimits{2000ms, 5s});
      WorkLog log;
      log.Attach(client);
      StringSink sink;
      std::size_t sinkAtDisconnect = 0;
      log.onWork = [&](HttpClient& sender, std::int64_t) {
        // WorkLog stores the count before it calls onWork, so the first event sees a size of 1.
        // Later events would not disconnect again.
        if (log.counts.size() == 1) {
          sinkAtDisconnect = sink.bytes.size();
          sender.Disconnect();
        }
      };
      client.Get(server.Url("/f.bin"), sink);
      EXPECT_EQ(log.events, (std::vector<std::string>{"begin " + std::to_string(framing.max), "end"}));
      // OnWork runs before its block is written, so the sink is still empty here. The checks below
      // show that the block counted by that event is written all the same.
      EXPECT_EQ(sinkAtDisconnect, 0u);
      EXPECT_EQ(static_cast<std::int64_t>(sink.bytes.size()), log.Last());
      EXPECT_GT(sink.bytes.size(), 0u);
      EXPECT_EQ(sink.bytes, body.substr(0, sink.bytes.size()));
      log.ExpectBlocks();
    }
  }
}

TEST(HttpDisconnect, AfterTheLastBytesArrivedEverythingIsWritten) {
  const std::string body = Bytes(5000);
  RawHttpServer server(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 5000"}, body, AfterReply::Hold));
  CurlHttpClient client;
  WorkLog log;
  log.Attach(client);
  log.onWork = [](HttpClient& sender, std::int64_t) { sender.Disconnect(); };
  StringSink sink;
  client.Get(server.Url("/f.bin"), sink);
  EXPECT_EQ(sink.bytes, body);
  EXPECT_EQ(log.ends, 1);
}

TEST(HttpDisconnect, ClientServesTheNextRequestAfterADisconnect) {
  const std::string body = Bytes(3000);
  RawHttpServer server(std::vector<ScriptedReply>{
      ScriptedReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 400000\r\n\r\n" + body}}, AfterReply::Hold},
      SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 4"}, "next")});
  CurlHttpClient client(HttpTimeLimits{2000ms, 5s});
  // A disconnect without a connection must do no harm and must not cancel the Get that follows.
  client.Disconnect();
  client.OnWork = [](HttpClient& sender, TWorkMode, std::int64_t) { sender.Disconnect(); };
  StringSink sink;
  client.Get(server.Url("/a"), sink);
  // Without this the old handler would disconnect the second request as well.
  client.OnWork = nullptr;
  EXPECT_EQ(client.Get(server.Url("/b")), "next");
  // The first reply still owes 397000 bytes, so its connection cannot carry another request.
  EXPECT_EQ(server.Connections(), 2);
}

// Ticks come while nothing arrives, so a cancel never waits for the server.
TEST(HttpDisconnect, FromATickWhileTheHeadersTrickleEndsTheTransferAtOnce) {
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nX-Padding: " + std::string(600, 'p') + "\r\n\r\n0123456789";
  ScriptedReply trickle{{}, AfterReply::Hold};
  for (const char c : head) trickle.chunks.push_back({std::string(1, c), 50ms});  // half a minute in all
  RawHttpServer server(trickle);
  CurlHttpClient client(HttpTimeLimits{2000ms, 60s});
  WorkLog log;
  log.Attach(client);
  int ticks = 0;
  client.OnTick = [&](HttpClient& sender) {
    // Only the third tick disconnects; the count checked below also proves that no tick follows
    // it.
    if (++ticks == 3) sender.Disconnect();
  };
  StringSink sink;
  const auto start = std::chrono::steady_clock::now();

  client.Get(server.Url("/f.bin"), sink);

  EXPECT_EQ(ticks, 3);
  // The trickle would last about 33 seconds and the stall limit is 60, so neither can explain an
  // end within 10 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(sink.bytes, "");
  EXPECT_EQ(log.begins, 0);
}

}  // namespace
}  // namespace tarnwell::test
