#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ScopedFd.h"

namespace tarnwell::test {

// One piece of a scripted reply: wait, then send bytes.
struct ReplyChunk {
  std::string bytes;
  std::chrono::milliseconds delay{0};
};

// What the server does once the chunks are sent.
enum class AfterReply {
  Close,  // close the connection (FIN)
  Reset,  // abort it (RST)
  Hold,   // keep it open, sending nothing, until the server stops
  Keep,   // keep it open and answer the next request on it
};

struct ScriptedReply {
  std::vector<ReplyChunk> chunks;
  AfterReply after = AfterReply::Close;
};

// An HTTP server on 127.0.0.1 and an ephemeral port, on its own thread, that
// records each request's bytes (up to the blank line) and plays scripted
// replies: the n-th request gets the n-th reply, later ones the last. Its
// connections are served one after another. Stops in its destructor.
class RawHttpServer {
 public:
  // Makes the reply to the request numbered index (from 0), whose head is request.
  using Replier = std::function<ScriptedReply(std::size_t index, const std::string& request)>;

  explicit RawHttpServer(std::vector<ScriptedReply> replies);
  explicit RawHttpServer(ScriptedReply reply) : RawHttpServer(std::vector<ScriptedReply>{std::move(reply)}) {}
  // Answers each request with what replier makes of it, on the server's thread.
  explicit RawHttpServer(Replier replier);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  std::uint16_t Port() const noexcept { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string Url(const std::string& path) const;
  // The requests received so far, as bytes.
  std::vector<std::string> Requests() const;
  // Connections accepted so far.
  int Connections() const;
  // Bytes of replies sent so far, heads included.
  std::uint64_t BytesSent() const;

 private:
  void Run();
  void Serve(ScopedFd connection);
  // Waits for fd to be readable; false when the server is stopping.
  bool WaitReadable(int fd, std::chrono::milliseconds timeout);

  void Listen();

  std::vector<ScriptedReply> replies_;
  Replier replier_;
  ScopedFd listener_;
  ScopedFd stopRead_;
  ScopedFd stopWrite_;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  int connections_ = 0;
  std::uint64_t bytesSent_ = 0;
  std::thread thread_;
};

// A scripted reply from a status line, header lines (each without line end)
// and a body, sent in one piece.
ScriptedReply SimpleReply(const std::string& statusLine, const std::vector<std::string>& headers,
                          const std::string& body, AfterReply after = AfterReply::Close);

// The body in chunked transfer coding, one chunk per piece, with the last chunk.
std::string Chunked(const std::vector<std::string>& pieces);

}  // namespace tarnwell::test
