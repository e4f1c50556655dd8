/*
 * Runs the client against a real nginx instead of scripted replies, to check large, chunked,
 * missing and TLS-protected files end to end. A test writes its files below the server's root,
 * fetches them with Get and compares what arrived with what was written.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "HttpTestHelpers.h"
#include "NginxServer.h"
#include "TempDir.h"
#include "platform/http/CurlHttpClient.h"
#include "platform/http/HttpErrors.h"

namespace tarnwell::test {
namespace {

class FileSink : public ByteSink {
 public:
  explicit FileSink(const std::filesystem::path& path) : out_(path, std::ios::binary | std::ios::trunc) {}
  void Write(const char* data, std::size_t size) override {
    out_.write(data, static_cast<std::streamsize>(size));
    // An ofstream reports a failed write only through its state, so this turns it into an
    // exception that ends the transfer.
    if (!out_) throw Exception("write failed");
  }
  // Has to be called before the file is read back, since the stream may still buffer the last
  // bytes.
  void Close() { out_.close(); }

 private:
  std::ofstream out_;
};

// A xorshift generator with a fixed start, so each run gets the same bytes. The state must not
// start at zero, or it would stay zero.
std::string Pseudorandom(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2463534242u;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  return bytes;
}

class NginxTransfer : public ::testing::Test {
 protected:
  NginxServer nginx;
  TempDir downloads;
};

TEST_F(NginxTransfer, LargeFileArrivesExactlyWithWorkEvents) {
  // 64 MiB, which is 67108864 bytes or at least 2048 work steps.
  const std::size_t size = 64u << 20;
  const std::string content = Pseudorandom(size);
  WriteFile(nginx.Root() / "firmware.bin", content);

  CurlHttpClient client;
  WorkLog log;
  log.Attach(client);
  FileSink sink(downloads.Path() / "firmware.bin");
  client.Get(nginx.Url("/firmware.bin"), sink);
  sink.Close();

  EXPECT_EQ(log.events, (std::vector<std::string>{"begin " + std::to_string(size), "end"}));
  EXPECT_EQ(log.Last(), static_cast<std::int64_t>(size));
  log.ExpectBlocks();
  EXPECT_EQ(std::filesystem::file_size(downloads.Path() / "firmware.bin"), size);
  // Compared inside EXPECT_TRUE so that a mismatch does not print both 64 MiB strings.
  EXPECT_TRUE(ReadFile(downloads.Path() / "firmware.bin") == content);
}

TEST_F(NginxTransfer, ChunkedReplyAndKeptConnection) {
  const std::string content = Pseudorandom(150000);
  WriteFile(nginx.Root() / "ssi" / "page.txt", content);
  WriteFile(nginx.Root() / "query.txt", "http://127.0.0.1/f.bin");

  CurlHttpClient client;
  WorkLog log;
  log.Attach(client);
  StringSink sink;
  client.Get(nginx.Url("/ssi/page.txt"), sink);
  EXPECT_TRUE(sink.bytes == content);
  // The 0 shows that this reply came without an announced length.
  EXPECT_EQ(log.events, (std::vector<std::string>{"begin 0", "end"}));
  EXPECT_EQ(log.Last(), static_cast<std::int64_t>(content.size()));
  // A second request on the same client, over the kept connection.
  EXPECT_EQ(client.Get(nginx.Url("/query.txt")), "http://127.0.0.1/f.bin");
}

TEST_F(NginxTransfer, MissingFileIsAProtocolFailure) {
  CurlHttpClient client;
  StringSink sink;
  const auto error = Thrown<EIdHTTPProtocolException>([&] { client.Get(nginx.Url("/missing.bin"), sink); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->ErrorCode(), 404);
  EXPECT_EQ(error->Message(), "HTTP/1.1 404 Not Found");
  EXPECT_NE(error->ErrorMessage().find("404 Not Found"), std::string::npos);
  EXPECT_EQ(sink.bytes, "");
}

// Stands outside the fixture because it needs a server started with TLS.
TEST(NginxTls, HttpsVerifiesTheServersCertificate) {
  NginxServer nginx(true);
  WriteFile(nginx.Root() / "f.bin", "secret");
  CurlHttpClient client;
  for (const char* host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    const auto error = Thrown<EIdTransferError>(
        [&] { client.Get("https://" + std::string(host) + ":" + std::to_string(nginx.TlsPort()) + "/f.bin"); });
    ASSERT_TRUE(error);
    // Searching backwards from position 0 tests for a prefix, so the rest of libcurl's text may
    // vary.
    EXPECT_EQ(error->Message().rfind("libcurl error 60: SSL certificate problem", 0), 0u) << error->Message();
  }
}

}  // namespace
}  // namespace tarnwell::test
