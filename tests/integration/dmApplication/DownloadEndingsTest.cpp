#include <sys/resource.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "MinisignKey.h"
#include "NetworkRig.h"
#include "dmApplication/FirmwareVerificationError.h"
#include "platform/SignatureCrypto.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(DownloadEndings, OnlyACompleteDownloadReplacesAnythingAndIsOpened) {
  const std::string file = FileBytes();
  const std::string part = file.substr(0, 40000);
  struct Ending {
    const char* name;
    ScriptedReply reply;
    std::string scheme = "http";
    bool cancel = false;
    std::string failure;       // the class that escapes; "" for none
    std::string message = "";  // how the failure's message starts, when it matters
  };
  const Ending endings[] = {
      {"complete", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 100000"}, file), "http", false, ""},
      {"cancel mid-body",
       ScriptedReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + part}}, AfterReply::Hold}, "http", true,
       ""},
      {"reset mid-body without length", SimpleReply("HTTP/1.1 200 OK", {}, part, AfterReply::Reset), "http", false,
       "EIdSocketError"},
      {"short with length", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 100000"}, part), "http", false,
       "EIdReadShort"},
      {"0 bytes", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 0"}, ""), "http", false, "EEmptyFirmwareFile"},
      {"204", SimpleReply("HTTP/1.1 204 No Content", {}, ""), "http", false, "EEmptyFirmwareFile"},
      {"no length and an immediate close", SimpleReply("HTTP/1.1 200 OK", {}, ""), "http", false, "EEmptyFirmwareFile"},
      {"only the last chunk", SimpleReply("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}, "0\r\n\r\n"), "http",
       false, "EEmptyFirmwareFile"},
      {"conflicting lengths", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 1000", "Content-Length: 100000"}, file),
       "http", false, "EIdInvalidReply"},
      {"gzip", SimpleReply("HTTP/1.1 200 OK", {"Content-Encoding: gzip", "Content-Length: 100000"}, file), "http",
       false, "EIdInvalidReply"},
      {"500", SimpleReply("HTTP/1.1 500 Internal Server Error", {"Content-Length: 5"}, "oops"), "http", false,
       "EIdHTTPProtocolException"},
      {"refused scheme", SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 100000"}, file), "ftp", false,
       "EIdUnknownProtocol"},
      // 1 PB: more than any disk the tests run on has free.
      {"larger than the free space",
       ScriptedReply{{{"HTTP/1.1 200 OK\r\nContent-Length: 1000000000000000\r\n\r\n" + part}}, AfterReply::Hold},
       "http", false, "ENotEnoughDiskSpace", "Not enough disk space for the download in \""},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    NetworkRig rig(ending.reply);
    const auto before = Contents(rig.Folder());
    if (ending.cancel) {
      // Cancel once the download holds some bytes.
      rig.pump.everyPump = [&] {
        for (const auto& name : FolderNames(rig.Folder())) {
          if (name.front() == '.' && fs::file_size(rig.Folder() / name) > 0 &&
              rig.dialogs.downloadDialog->WindowExists()) {
            rig.dialogs.downloadDialog->PressButton(kCancelDownloadButton);
          }
        }
      };
    }
    const std::string url = ending.scheme + "://127.0.0.1:" + std::to_string(rig.downloads.Port()) + "/New.bin";

    EXPECT_EQ(rig.Check(url), ending.failure);
    EXPECT_EQ(rig.message.rfind(ending.message, 0), 0u) << rig.message;

    if (ending.failure.empty() && !ending.cancel) {
      EXPECT_EQ(Contents(rig.Folder()), (std::map<std::string, std::string>{{"New.bin", Summary(file)}}));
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
  for (const char c : std::string("HTTP/1.1 200 OK\r\nX-Padding: ") + std::string(400, 'p')) {
    trickle.chunks.push_back({std::string(1, c), 50ms});
  }
  NetworkRig rig(trickle);
  const auto before = Contents(rig.Folder());
  rig.pump.atPump[2] = [&] { rig.dialogs.downloadDialog->PressEscape(); };

  EXPECT_EQ(rig.Check(rig.downloads.Url("/New.bin")), "");

  EXPECT_GE(rig.pump.pumps, 2);
  EXPECT_EQ(Contents(rig.Folder()), before);
  EXPECT_TRUE(rig.shell.opened.empty());
}

// With a vendor key, only a file signed by it is put in place and opened;
// every other ending leaves the folder as it was.
TEST(DownloadEndings, WithAKeyOnlyAVerifiedFileReplacesAnything) {
  const MinisignKey vendor("vendor");
  const MinisignKey stranger("stranger");
  const std::string file = FileBytes();
  TempDir signing;
  WriteFile(signing.Path() / "New.bin", file);
  const std::string prehashed = vendor.Sign(signing.Path() / "New.bin", false);
  const std::string legacy = vendor.Sign(signing.Path() / "New.bin", true);
  const std::string signedAt = vendor.Sign(signing.Path() / "New.bin", false, "timestamp:1700000000\tfile:New.bin");
  // The same bytes, signed by the vendor as another file.
  WriteFile(signing.Path() / "Setup.exe", file);
  const std::string asAnotherFile = vendor.Sign(signing.Path() / "Setup.exe", false);
  // A genuine pre-hashed signature labelled legacy; served as the "file" is
  // the 64-byte BLAKE2b digest it really signs.
  std::string relabelled = prehashed;
  relabelled.replace(relabelled.find('\n') + 1, 2, "RW");
  Blake2b512 digest;
  digest.Update(file.data(), file.size());
  const auto digestBytes = digest.Final();
  const std::string digestFile(digestBytes.begin(), digestBytes.end());
  const std::string byStranger = stranger.Sign(signing.Path() / "New.bin", false);
  std::string flipped = file;
  flipped[500] ^= 0x20;
  std::string garbled = prehashed;
  // Another base64 letter, so the line still decodes: flipping a bit could
  // make it no base64 at all, which fails as malformed instead.
  char& garbledLetter = garbled[garbled.find('\n') + 30];
  garbledLetter = garbledLetter == 'A' ? 'B' : 'A';
  std::string comment = prehashed;
  comment.insert(comment.find("\ntrusted comment: ") + 18, "x");

  struct Case {
    const char* name;
    std::string served;  // the file's bytes as the server sends them
    ScriptedReply signature;
    bool withKey;
    std::string reason;         // "" when accepted
    std::string accepted = "";  // the record of the file accepted before; "" for none
  };
  const auto minisig = [](const std::string& text) { return SimpleReply("HTTP/1.1 200 OK", {}, text); };
  const Case cases[] = {
      {"pre-hashed", file, minisig(prehashed), true, ""},
      {"legacy", file, minisig(legacy), true, "the signature is in the legacy form (minisign -l)"},
      {"relabelled legacy, the digest served", digestFile, minisig(relabelled), true,
       "the signature is in the legacy form (minisign -l)"},
      {"another file's signature under this name", file, minisig(asAnotherFile), true,
       "the signature is for another file, Setup.exe"},
      {"older than the file accepted last", file, minisig(signedAt), true,
       "the file was signed before the firmware file accepted last", "timestamp:1700000001\tfile:New.bin\n"},
      {"the same file redownloaded", file, minisig(signedAt), true, "", "timestamp:1700000000\tfile:New.bin\n"},
      {"a flipped byte in the file", flipped, minisig(prehashed), true, "the signature does not match the file"},
      {"another key", file, minisig(byStranger), true, "the signature was made with another key"},
      {"truncated signature", file, minisig(prehashed.substr(0, 60)), true, "the signature file is malformed"},
      {"garbled signature", file, minisig(garbled), true, "the signature does not match the file"},
      {"404 for the signature", file, SimpleReply("HTTP/1.1 404 Not Found", {}, "no such file"), true,
       "its signature could not be fetched (EIdHTTPProtocolException: HTTP/1.1 404 Not Found)"},
      {"altered trusted comment", file, minisig(comment), true, "the trusted comment does not match its signature"},
      {"a build without a key", file, SimpleReply("HTTP/1.1 404 Not Found", {}, ""), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetworkRig rig({SimpleReply("HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(c.served.size())}, c.served),
                    c.signature});
    if (c.withKey) rig.key = ParseUpdateKey(vendor.PublicLine());
    const fs::path record = fs::path(rig.Folder()).parent_path().parent_path() / "accepted-signature";
    if (!c.accepted.empty()) WriteFile(record, c.accepted);
    const auto before = Contents(rig.Folder());

    const std::string failure = rig.Check(rig.downloads.Url("/New.bin"));

    if (c.reason.empty()) {
      EXPECT_EQ(failure, "");
      EXPECT_EQ(Contents(rig.Folder()), (std::map<std::string, std::string>{{"New.bin", Summary(file)}}));
      EXPECT_EQ(rig.shell.opened, std::vector<std::string>{rig.Target()});
      // A build without a key asks for no signature, and records none.
      EXPECT_EQ(rig.downloads.Requests().size(), c.withKey ? 2u : 1u);
      if (c.withKey) {
        const std::string trusted = MinisignKey::Lines(ReadFile(record)).at(0);
        EXPECT_TRUE(trusted.starts_with("timestamp:") && trusted.ends_with("\tfile:New.bin")) << trusted;
        if (!c.accepted.empty()) {
          EXPECT_EQ(ReadFile(record), c.accepted);
        }
      } else {
        EXPECT_FALSE(fs::exists(record));
      }
    } else {
      EXPECT_EQ(failure, "EFirmwareVerification");
      EXPECT_EQ(rig.message.rfind("The downloaded firmware file could not be verified: " + c.reason, 0), 0u)
          << rig.message;
      EXPECT_EQ(Contents(rig.Folder()), before);
      EXPECT_TRUE(rig.shell.opened.empty());
      EXPECT_EQ(fs::exists(record) ? ReadFile(record) : "", c.accepted);
      ASSERT_EQ(rig.downloads.Requests().size(), 2u);
      EXPECT_EQ(rig.downloads.Requests()[1].rfind("GET /New.bin.minisig HTTP/1.1\r\n", 0), 0u);
    }
  }
}

// An update service reached over https may not send the download over plain
// http; the refusal comes before anything is asked of the download's server.
TEST(DownloadEndings, AnHttpsServiceNeverNamesAPlainHttpDownload) {
  struct Row {
    const char* service;
    const char* download;
    std::string failure;
  };
  const Row rows[] = {
      {"https", "http", "EInsecureDownload"},
      {"HTTPS", "Http", "EInsecureDownload"},
      {"http", "http", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.service) + " then " + row.download);
    NetworkRig rig(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 100000"}, FileBytes()));
    const auto before = Contents(rig.Folder());
    const std::string url =
        std::string(row.download) + "://127.0.0.1:" + std::to_string(rig.downloads.Port()) + "/New.bin";
    TApplicationData app(TApplicationSeams{rig.dialogs, rig.client, rig.shell, rig.proxy, rig.registry, rig.clock,
                                           rig.pump, rig.proxyPrompt, rig.proxyStore,
                                           std::string(row.service) + "://127.0.0.1:1/getfile.aspx?md5=",
                                           "http://127.0.0.1/fw_downloads.aspx", std::nullopt});
    std::string failure;
    try {
      app.ProcessUpdateReply(url);
    } catch (const Exception& e) {
      failure = e.ClassName();
      EXPECT_EQ(e.Message(), "The update service is reached over https, but it named a download over plain http (" +
                                 url + "). The download was refused.");
    }
    EXPECT_EQ(failure, row.failure);
    if (row.failure.empty()) continue;
    EXPECT_TRUE(rig.downloads.Requests().empty());
    EXPECT_EQ(Contents(rig.Folder()), before);
  }
}

// A full disk, or a file size limit, fails the write; nothing is lost.
TEST(DownloadEndings, AFullDiskLeavesEveryOlderFile) {
  NetworkRig rig(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 100000"}, FileBytes()));
  const auto before = Contents(rig.Folder());
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  small.rlim_cur = 30000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  const std::string failure = rig.Check(rig.downloads.Url("/New.bin"));

  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(failure, "EWriteError");
  EXPECT_EQ(Contents(rig.Folder()), before);
  EXPECT_TRUE(rig.shell.opened.empty());
}

}  // namespace
}  // namespace tarnwell::test
