/*
 * Runs the whole update check over real loopback sockets and verifies what each way a download can
 * end leaves in the firmware folder. NetworkRig prepares the folder and the server that plays a
 * scripted download reply; its Check starts a second server that answers with the download's
 * address, runs CheckForUpdate and returns the class name of an escaped Exception. The tests
 * compare Contents of the folder before and after, together with what the shell was asked to open.
 * Check blocks until the update check is over, so cancels are injected through hooks on the
 * message pump.
 */
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>

#include "RawHttpServer.h"
#include "WorkflowDoubles.h"
#include "platform/http/CurlHttpClientFactory.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kCancelDownloadButton = 100;
constexpr std::size_t kFileSize = 100000;

std::string FileBytes() {
  std::string bytes(kFileSize, '\0');
  // The pattern repeats every 251 bytes, a prime, so a lost or doubled block of a power-of-two
  // size shifts the rest and shows up in the comparison. Index 36 gives 252 % 251 = 1.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7) % 251);
  return bytes;
}

// Every file of the folder, hidden ones included, with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  // Since hidden names are listed too, a leftover partial file makes the snapshots differ.
  std::map<std::string, std::string> contents;
  for (const auto& name : FolderNames(folder)) contents[name] = ReadFile(folder / name);
  return contents;
}

// The real client against a loopback service; the download comes from a
// second server. The folder starts with an older file of another name and
// one of the name the download will have.
struct NetworkRig : WorkflowRig {
  explicit NetworkRig(ScriptedReply download) : downloads(std::move(download)) {
    fs::create_directories(FirmwareFolder());
    WriteFile(Folder() / "A-old.bin", "old");
    WriteFile(Folder() / "New.bin", "previous version");
    clock.stepPerReading = 1000;  // every work event refreshes
    proxy.succeeds = false;
  }

  fs::path Folder() const { return FirmwareFolder(); }
  // Plain concatenation, so FirmwareFolder has to end in a separator. The shell's path is compared
  // with this exact string.
  std::string Target() const { return FirmwareFolder() + "New.bin"; }

  // Runs one check whose service answers url; the class of what escaped, or "".
  std::string Check(const std::string& url) {
    // The service's whole reply body is the download address. This server lives only as long as
    // the call.
    RawHttpServer service(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(url.size())}, url));
    serviceUrl = service.Url("/downloads/getfile.aspx?md5=");
    TApplicationData app(TApplicationSeams{dialogs, client, shell, proxy, registry, clock, pump, serviceUrl,
                                           "http://127.0.0.1/fw_downloads.aspx"});
    try {
      // Both a finished download and a cancel return normally and yield ""; callers tell them
      // apart by the folder and the shell.
      app.CheckForUpdate();
    } catch (const Exception& e) {
      return e.ClassName();
    }
    return "";
  }

  RawHttpServer downloads;
  CurlHttpClientFactory client{HttpTimeLimits{2000ms, 10s}};
};

TEST(DownloadEndings, OnlyACompleteDownloadReplacesAnythingAndIsOpened) {
  const std::string file = FileBytes();
  const std::string part = file.substr(0, 40000);
  struct Ending {
    const char* name;
    ScriptedReply reply;
    std::string scheme = "http";
    bool cancel = false;
    std::string failure;  // the class that escapes; "" for none
  };
  // An empty failure covers two rows: "complete", which changes the folder, and the cancel, which
  // must not. The rows built on part send 40000 bytes; where a length of 100000 was announced, the
  // shortfall is measurable, and without a length only the reset reveals it.
  const Ending endings[] = {
      {"complete", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 100000"}, file), "http", false, ""},
      {"cancel mid-body", ScriptedReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + part}}, AfterReply::Hold},
       "http", true, ""},
      {"reset mid-body without length", SimpleReply("HTTP/1.1 200 OK", {}, part, AfterReply::Reset), "http", false,
       "EIdSocketError"},
      {"short with length", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 100000"}, part), "http", false,
       "EIdReadShort"},
      {"0 bytes", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 0"}, ""), "http", false, "EEmptyFirmwareFile"},
      {"204", SimpleReply("HTTP/1.1 204 No Content", {}, ""), "http", false, "EEmptyFirmwareFile"},
      {"no length and an immediate close", SimpleReply("HTTP/1.1 200 OK", {}, ""), "http", false,
       "EEmptyFirmwareFile"},
      {"only the last chunk", SimpleReply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "0\r\n\r\n"), "http", false,
       "EEmptyFirmwareFile"},
      {"conflicting lengths", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 1000", "Content-Length: 100000"}, file),
       "http", false, "EIdInvalidReply"},
      {"gzip", SimpleReply("HTTP/1.1 200 OK", {"Content-Encoding: gzip", "Content-Length: 100000"}, file), "http",
       false, "EIdInvalidReply"},
      {"500", SimpleReply("HTTP/1.1 500 Internal Server Error", {"Content-Length: 5"}, "oops"), "http", false,
       "EIdHTTPProtocolException"},
      {"refused scheme", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 100000"}, file), "ftp", false,
       "EIdUnknownProtocol"},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    NetworkRig rig(ending.reply);
    const auto before = Contents(rig.Folder());
    if (ending.cancel) {
      // Cancel once the download holds some bytes.
      rig.pump.everyPump = [&] {
        // The partial file is recognised by its leading dot, which neither starting file has.
        // Waiting until it holds bytes puts the cancel in the middle of the body, and the
        // WindowExists check stops further presses once the window is gone.
        for (const auto& [name, bytes] : Contents(rig.Folder())) {
          if (name.front() == '.' && !bytes.empty() && rig.dialogs.downloadDialog->WindowExists()) {
            rig.dialogs.downloadDialog->PressButton(kCancelDownloadButton);
          }
        }
      };
    }
    // Built by hand because the scheme varies. The ftp row still points at a listening port, so
    // its failure comes from the scheme and not from an unreachable server.
    const std::string url = ending.scheme + "://127.0.0.1:" + std::to_string(rig.downloads.Port()) + "/New.bin";

    EXPECT_EQ(rig.Check(url), ending.failure);

    if (ending.failure.empty() && !ending.cancel) {
      // Exact equality: New.bin holds the new bytes, A-old.bin is gone and no partial file
      // remains.
      EXPECT_EQ(Contents(rig.Folder()), (std::map<std::string, std::string>{{"New.bin", file}}));
      EXPECT_EQ(rig.shell.opened, std::vector<std::string>{rig.Target()});
    } else {
      EXPECT_EQ(Contents(rig.Folder()), before);
      EXPECT_TRUE(rig.shell.opened.empty());
    }
  }
}

// The dialog answers while the headers are still awaited: a cancel then ends
// the check at once, as a cancel, long before the 10 s stall limit would.
TEST(DownloadEndings, ACancelWhileTheHeadersTrickleEndsTheCheckAtOnce) {
  ScriptedReply trickle{{}, AfterReply::Hold};
  // 428 characters at 50 ms each take about 21 seconds, and the blank line that ends the headers
  // never comes. Bytes keep arriving, so the connection is slow but not silent.
  for (const char c : std::string("HTTP/1.1 200 OK\r\nX-Padding: ") + std::string(400, 'p')) {
    trickle.chunks.push_back({std::string(1, c), 50ms});
  }
  NetworkRig rig(trickle);
  const auto before = Contents(rig.Folder());
  rig.pump.atPump[2] = [&] { rig.dialogs.downloadDialog->PressEscape(); };

  EXPECT_EQ(rig.Check(rig.downloads.Url("/New.bin")), "");

  // Shows that the pump ran while the headers were pending; otherwise the Escape hooked to pump 2
  // would never have been pressed.
  EXPECT_GE(rig.pump.pumps, 2);
  EXPECT_EQ(Contents(rig.Folder()), before);
  EXPECT_TRUE(rig.shell.opened.empty());
}

// A full disk, or a file size limit, fails the write; nothing is lost.
TEST(DownloadEndings, AFullDiskLeavesEveryOlderFile) {
  NetworkRig rig(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 100000"}, FileBytes()));
  const auto before = Contents(rig.Folder());
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error the program can report.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  // Lower than the 100000 bytes to come, so the write fails partway. Only the soft limit changes,
  // which allows it to be raised again afterwards.
  small.rlim_cur = 30000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  // The limit applies to the whole process, so the result is kept and the limit and handler are
  // restored before any expectation is checked.
  const std::string failure = rig.Check(rig.downloads.Url("/New.bin"));

  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(failure, "EWriteError");
  EXPECT_EQ(Contents(rig.Folder()), before);
  EXPECT_TRUE(rig.shell.opened.empty());
}

}  // namespace
}  // namespace tarnwell::test
