#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numeric>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "MinisignKey.h"
#include "NetworkRig.h"
#include "dmApplication/DownloadResume.h"
#include "platform/TemporaryDownload.h"

namespace tarnwell::test {
namespace {

// Large enough for many work events, small enough for a quick table.
constexpr std::size_t kBigFile = 1 << 20;
constexpr const char* kETag = "\"v1\"";

std::string BigFile() {
  std::string bytes(kBigFile, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 13 + i / 4093) % 253);
  return bytes;
}

// The first byte a request asks for with "Range: bytes=N-", or none.
std::optional<std::size_t> RangeStart(const std::string& request) {
  std::smatch match;
  if (!std::regex_search(request, match, std::regex("\r\nRange: bytes=([0-9]+)-\r\n"))) return std::nullopt;
  return std::stoul(match[1]);
}

bool IsFileRequest(const std::string& request) { return request.rfind("GET /New.bin HTTP/1.1\r\n", 0) == 0; }

// How the server answers one request for the file.
using Answer = std::function<ScriptedReply(const std::string& file, const std::string& request)>;

std::string Head(const std::string& status, const std::vector<std::string>& headers) {
  std::string head = status + "\r\n";
  for (const auto& header : headers) head += header + "\r\n";
  return head + "\r\n";
}

// The whole file; cut after fraction of it, the connection then closed or reset.
Answer Whole(double fraction = 1.0, AfterReply after = AfterReply::Close, const char* etag = kETag) {
  return [=](const std::string& file, const std::string&) {
    std::vector<std::string> headers{"Content-Length: " + std::to_string(file.size())};
    if (*etag != '\0') headers.push_back(std::string("ETag: ") + etag);
    const auto sent = static_cast<std::size_t>(static_cast<double>(file.size()) * fraction);
    return ScriptedReply{{{Head("HTTP/1.1 200 OK", headers) + file.substr(0, sent)}}, after};
  };
}

// A 206 for the rest from where the request asks, or with what a liar would send.
struct Partial {
  std::ptrdiff_t shift = 0;  // added to the start it claims and sends from
  std::ptrdiff_t totalShift = 0;
  const char* etag = kETag;
  double fraction = 1.0;  // of the rest sent before the close
};
Answer Rest(Partial p = {}) {
  return [=](const std::string& file, const std::string& request) {
    const auto start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(RangeStart(request).value_or(0)) + p.shift);
    const std::string rest = file.substr(start);
    std::vector<std::string> headers{"Content-Length: " + std::to_string(rest.size()),
                                     "Content-Range: bytes " + std::to_string(start) + "-" +
                                         std::to_string(file.size() - 1) + "/" +
                                         std::to_string(static_cast<std::ptrdiff_t>(file.size()) + p.totalShift)};
    if (*p.etag != '\0') headers.push_back(std::string("ETag: ") + p.etag);
    const auto sent = static_cast<std::size_t>(static_cast<double>(rest.size()) * p.fraction);
    return ScriptedReply{{{Head("HTTP/1.1 206 Partial Content", headers) + rest.substr(0, sent)}}};
  };
}

Answer Status(const std::string& status, std::vector<std::string> headers = {}) {
  return [=](const std::string&, const std::string&) {
    std::vector<std::string> all = headers;
    all.push_back("Content-Length: 5");
    return ScriptedReply{{{Head("HTTP/1.1 " + status, all) + "sorry"}}};
  };
}

// The vendor's file and its signature, served by answers in turn (the last
// one again for any later request), and what the server saw.
struct FileServer {
  FileServer(const std::string& bytes, std::vector<Answer> script) : file(bytes), answers(std::move(script)) {
    WriteFile(signing.Path() / "New.bin", file);
    signature = vendor.Sign(signing.Path() / "New.bin", false);
  }

  RawHttpServer::Replier Replier() {
    return [this](std::size_t, const std::string& request) {
      if (!IsFileRequest(request)) return SimpleReply("HTTP/1.1 200 OK", {}, signature);
      const std::size_t n = fileRequests++;
      return answers[std::min(n, answers.size() - 1)](file, request);
    };
  }

  std::string file;
  std::vector<Answer> answers;
  MinisignKey vendor{"vendor"};
  TempDir signing;
  std::string signature;
  std::size_t fileRequests = 0;  // on the server's thread; read once the check is over
};

// The requests for the file, in order.
std::vector<std::string> FileRequests(const RawHttpServer& server) {
  std::vector<std::string> requests;
  for (const auto& request : server.Requests()) {
    if (IsFileRequest(request)) requests.push_back(request);
  }
  return requests;
}

std::uint32_t Sum(const std::vector<std::uint32_t>& waits) {
  return std::accumulate(waits.begin(), waits.end(), std::uint32_t{0});
}

// A rig whose every pump records the bar, so that a test sees whether it ever went back.
struct RetryRig : NetworkRig {
  explicit RetryRig(FileServer& server) : NetworkRig(server.Replier()) {
    key = ParseUpdateKey(server.vendor.PublicLine());
    pump.everyPump = [this] {
      // Until the dialog closes itself at the full bar, which resets it.
      ScriptedTaskDialog* dialog = dialogs.downloadDialog;
      if (dialog != nullptr && dialog->WindowExists()) bar.push_back(dialog->ProgressPosition());
    };
  }
  std::vector<int> bar;
};

// Cuts and odd replies: each ends in the vendor's file, verified and in place,
// or in a clear failure with the folder as it was. A cut costs at most a
// tenth more than the file, and the bar never goes back.
TEST(DownloadRetry, CutsAndOddRepliesEndInTheRightFileOrAClearFailure) {
  struct Row {
    const char* name;
    std::vector<Answer> answers;
    std::string failure;                             // "" when the file lands
    std::vector<std::optional<std::size_t>> ranges;  // what each request for the file asked from
    bool withinATenth = false;                       // of the file's size, in all bytes the server sent
    bool barForward = false;                         // the bar never went back
  };
  const std::size_t at30 = kBigFile * 3 / 10;
  const std::size_t at60 = kBigFile * 6 / 10;
  const std::size_t at90 = kBigFile * 9 / 10;
  const std::size_t half = kBigFile / 2;
  const Row rows[] = {
      {"cut at 30 %", {Whole(0.3), Rest()}, "", {std::nullopt, at30}, true, true},
      {"cut at 60 %", {Whole(0.6), Rest()}, "", {std::nullopt, at60}, true, true},
      {"cut at 90 %", {Whole(0.9), Rest()}, "", {std::nullopt, at90}, true, true},
      {"cut twice, the second time in the rest",
       {Whole(0.3), Rest({.fraction = 0.5}), Rest()},
       "",
       {std::nullopt, at30, at30 + (kBigFile - at30) / 2},
       true,
       true},
      {"reset at 60 %", {Whole(0.6, AfterReply::Reset), Rest()}, "", {}, false, true},
      {"without a validator, resumed within the run",
       {Whole(0.5, AfterReply::Close, ""), Rest({.etag = ""})},
       "",
       {std::nullopt, half},
       true,
       true},
      {"ranges ignored: the whole file again", {Whole(0.5), Whole()}, "", {std::nullopt, half}},
      {"a 206 at the wrong offset",
       {Whole(0.5), Rest({.shift = -1000}), Whole()},
       "",
       {std::nullopt, half, std::nullopt}},
      {"a 206 of a changed file",
       {Whole(0.5), Rest({.etag = "\"v2\""}), Whole()},
       "",
       {std::nullopt, half, std::nullopt}},
      {"a 206 of a file of another length",
       {Whole(0.5), Rest({.totalShift = 1}), Whole()},
       "",
       {std::nullopt, half, std::nullopt}},
      {"416 for the range",
       {Whole(0.5), Status("416 Range Not Satisfiable"), Whole()},
       "",
       {std::nullopt, half, std::nullopt}},
      {"a mismatch again after starting over",
       {Whole(0.5), Rest({.shift = -1000}), Whole(0.5), Rest({.shift = -1000})},
       "EResumeMismatch",
       {std::nullopt, half, std::nullopt, half}},
      {"503, then the file", {Status("503 Service Unavailable"), Whole()}, "", {std::nullopt, std::nullopt}},
      {"404 is not tried again", {Status("404 Not Found"), Whole()}, "EIdHTTPProtocolException", {std::nullopt}},
      {"five tries at most",
       {Status("500 Internal Server Error")},
       "EIdHTTPProtocolException",
       {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
      {"Retry-After of more than a minute ends the tries",
       {Status("503 Service Unavailable", {"Retry-After: 61"}), Whole()},
       "EIdHTTPProtocolException",
       {std::nullopt}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileServer server(BigFile(), row.answers);
    RetryRig rig(server);
    const auto before = Contents(rig.Folder());

    EXPECT_EQ(rig.Check(rig.downloads.Url("/New.bin")), row.failure) << rig.message;

    const std::vector<std::string> requests = FileRequests(rig.downloads);
    if (!row.ranges.empty()) {
      std::vector<std::optional<std::size_t>> asked;
      for (const auto& request : requests) asked.push_back(RangeStart(request));
      EXPECT_EQ(asked, row.ranges);
    }
    for (const auto& request : requests) {
      // If-Range goes with a range only, and only with a validator the server gave.
      const bool ifRange = request.find("\r\nIf-Range: " + std::string(kETag) + "\r\n") != std::string::npos;
      EXPECT_EQ(ifRange,
                RangeStart(request).has_value() && std::string(row.name).find("validator") == std::string::npos)
          << request;
    }
    if (row.withinATenth) {
      EXPECT_LE(rig.downloads.BytesSent() - server.signature.size(), kBigFile * 11 / 10);
    }
    if (row.failure.empty()) {
      EXPECT_EQ(Contents(rig.Folder()), (std::map<std::string, std::string>{{"New.bin", Summary(server.file)}}));
      EXPECT_EQ(rig.shell.opened, std::vector<std::string>{rig.Target()});
      if (row.barForward) {
        EXPECT_TRUE(std::is_sorted(rig.bar.begin(), rig.bar.end())) << "the bar went back";
      }
    } else {
      EXPECT_EQ(Contents(rig.Folder()), before);
      EXPECT_TRUE(rig.shell.opened.empty());
    }
  }
}

// The waits between tries: doubling from 2 s with a tenth's spread, or as
// long as a server's Retry-After asks; each one said in the dialog's content,
// the bar kept where it was.
TEST(DownloadRetry, EachWaitIsSaidInTheDialogAndLastsAsThePolicySays) {
  struct Row {
    const char* name;
    std::vector<Answer> answers;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> waits;  // each between these, in ms
    const char* firstText;
  };
  const Row rows[] = {
      {"Retry-After: 3",
       {Status("503 Service Unavailable", {"Retry-After: 3"}), Whole()},
       {{3000, 3000}},
       "Connection lost. Trying again in 3 seconds..."},
      {"doubling",
       {Whole(0.2), Rest({.fraction = 0.2}), Rest({.fraction = 0.2}), Rest({.fraction = 0.2}), Rest()},
       {{1800, 2200}, {3600, 4400}, {7200, 8800}, {14400, 17600}},
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileServer server(BigFile(), row.answers);
    RetryRig rig(server);
    // The waits: the sleeps between two pumps that show the waiting text.
    std::vector<std::uint32_t> waits;
    std::vector<std::string> texts;  // the content at each pump where it changed
    std::size_t sleepsSeen = 0;
    bool waiting = false;
    int barBefore = -1;
    const auto record = rig.pump.everyPump;
    rig.pump.everyPump = [&] {
      record();
      ScriptedTaskDialog& dialog = *rig.dialogs.downloadDialog;
      if (texts.empty() || texts.back() != dialog.Content()) texts.push_back(dialog.Content());
      const bool now = dialog.Content().rfind("Connection lost. Trying again in ", 0) == 0;
      if (now && !waiting) {
        sleepsSeen = rig.clock.sleeps.size();
        barBefore = dialog.ProgressPosition();
      }
      if (now) {
        EXPECT_EQ(dialog.ProgressPosition(), barBefore);
      }
      if (!now && waiting) {
        waits.push_back(
            Sum({rig.clock.sleeps.begin() + static_cast<std::ptrdiff_t>(sleepsSeen), rig.clock.sleeps.end()}));
      }
      waiting = now;
    };

    EXPECT_EQ(rig.Check(rig.downloads.Url("/New.bin")), "") << rig.message;

    ASSERT_EQ(waits.size(), row.waits.size());
    for (std::size_t i = 0; i < waits.size(); ++i) {
      EXPECT_GE(waits[i], row.waits[i].first);
      EXPECT_LE(waits[i], row.waits[i].second);
    }
    // Back to the design's text once the wait is over.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), DownloadDialogDesign("").Content);
    if (row.firstText != nullptr) {
      EXPECT_TRUE(std::find(texts.begin(), texts.end(), row.firstText) != texts.end());
    }
    EXPECT_TRUE(std::find(texts.begin(), texts.end(), "Connection lost. Trying again in 1 second...") != texts.end());
  }
}

// Cancel, Esc and the close box answer while the dialog waits to try again:
// the next pump ends the wait, no further try is made, the folder stays.
TEST(DownloadRetry, ACancelDuringTheWaitEndsTheCheckAtOnceAndLeavesTheFolder) {
  const std::vector<std::pair<const char*, std::function<void(ScriptedTaskDialog&)>>> cancels{
      {"button", [](ScriptedTaskDialog& d) { d.PressButton(kCancelDownloadButton); }},
      {"Esc", [](ScriptedTaskDialog& d) { d.PressEscape(); }},
      {"close box", [](ScriptedTaskDialog& d) { d.PressCloseBox(); }},
  };
  for (const auto& [how, cancel] : cancels) {
    SCOPED_TRACE(how);
    FileServer server(BigFile(), {Whole(0.5), Rest()});
    RetryRig rig(server);
    const auto before = Contents(rig.Folder());
    std::size_t sleepsAtCancel = 0;
    int pumpsInWait = 0;
    rig.pump.everyPump = [&] {
      ScriptedTaskDialog& dialog = *rig.dialogs.downloadDialog;
      if (dialog.Content().rfind("Connection lost.", 0) != 0 || !dialog.WindowExists()) return;
      // Into the wait by a few pumps, so that it has truly begun.
      if (++pumpsInWait == 3) {
        sleepsAtCancel = rig.clock.sleeps.size();
        cancel(dialog);
      }
    };

    EXPECT_EQ(rig.Check(rig.downloads.Url("/New.bin")), "") << rig.message;

    EXPECT_EQ(pumpsInWait, 3);
    EXPECT_EQ(rig.clock.sleeps.size(), sleepsAtCancel);
    // Every step of the wait is short, so a press is answered within a second.
    EXPECT_TRUE(
        std::all_of(rig.clock.sleeps.begin(), rig.clock.sleeps.end(), [](std::uint32_t ms) { return ms <= 100; }));
    EXPECT_EQ(FileRequests(rig.downloads).size(), 1u);
    EXPECT_EQ(Contents(rig.Folder()), before);
    EXPECT_TRUE(rig.shell.opened.empty());
  }
}

// What an earlier run left in the folder: a partial file of the URL this run
// is offered is continued (asked for with Range and If-Range), anything else
// goes; a record that lies costs a download from byte zero, never a wrong file.
TEST(DownloadRetry, APartialFileAnEarlierRunKeptIsContinuedOnlyForItsUrl) {
  const std::size_t part = kBigFile / 3;
  struct Row {
    const char* name;
    std::string recordUrl;  // "" for the URL offered
    std::string validator;
    std::int64_t length;
    bool hardLink = false;             // the partial file has another name too
    std::optional<std::size_t> asked;  // the first request's range
  };
  const Row rows[] = {
      {"its URL", "", kETag, kBigFile, false, part},
      {"another URL", "http://127.0.0.1:1/Other.bin", kETag, kBigFile, false, std::nullopt},
      {"a record of another length", "", kETag, kBigFile + 7, false, part},
      {"a record of another validator", "", "\"v0\"", kBigFile, false, part},
      {"a partial file that is also another file", "", kETag, kBigFile, true, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A server that honours If-Range as a real one does.
    FileServer server(BigFile(), {[](const std::string& file, const std::string& request) {
                        const bool same =
                            request.find("\r\nIf-Range: " + std::string(kETag) + "\r\n") != std::string::npos;
                        return same ? Rest()(file, request) : Whole()(file, request);
                      }});
    RetryRig rig(server);
    const std::string url = rig.downloads.Url("/New.bin");
    const std::string name = std::string(TemporaryDownload::kNamePrefix) + "kept0001";
    const fs::path other = rig.temp.Path() / "other-file";
    WriteFile(rig.Folder() / name, server.file.substr(0, part));
    WriteFile(rig.Folder() / (name + TemporaryDownload::kRecordSuffix),
              FormatResumeRecord({row.recordUrl.empty() ? url : row.recordUrl, row.validator, row.length}));
    if (row.hardLink) fs::create_hard_link(rig.Folder() / name, other);

    EXPECT_EQ(rig.Check(url), "") << rig.message;

    const std::vector<std::string> requests = FileRequests(rig.downloads);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(RangeStart(requests.front()), row.asked);
    EXPECT_EQ(Contents(rig.Folder()), (std::map<std::string, std::string>{{"New.bin", Summary(server.file)}}));
    EXPECT_EQ(rig.shell.opened, std::vector<std::string>{rig.Target()});
    if (row.hardLink) {
      EXPECT_EQ(ReadFile(other), server.file.substr(0, part));
    }
  }
}

// A run whose tries all failed by the connection keeps what it got, with its
// record; the next run offered the same URL asks only for the rest.
TEST(DownloadRetry, ARunThatGaveUpOnABadConnectionLeavesThePartForTheNext) {
  const std::size_t part = kBigFile * 4 / 10;
  FileServer server(BigFile(), {Whole(0.4), Status("503 Service Unavailable"), Status("503 Service Unavailable"),
                                Status("503 Service Unavailable"), Status("503 Service Unavailable"), Rest()});
  RetryRig rig(server);
  const std::string url = rig.downloads.Url("/New.bin");

  EXPECT_EQ(rig.Check(url), "EIdHTTPProtocolException");
  std::vector<std::string> hidden;
  for (const auto& name : FolderNames(rig.Folder())) {
    if (name.front() == '.') hidden.push_back(name);
  }
  ASSERT_EQ(hidden.size(), 2u);
  EXPECT_EQ(fs::file_size(rig.Folder() / hidden[0]), part);
  EXPECT_EQ(hidden[1], hidden[0] + TemporaryDownload::kRecordSuffix);
  EXPECT_TRUE(rig.shell.opened.empty());

  EXPECT_EQ(rig.Check(url), "") << rig.message;
  EXPECT_EQ(RangeStart(FileRequests(rig.downloads).back()), part);
  EXPECT_EQ(Contents(rig.Folder()), (std::map<std::string, std::string>{{"New.bin", Summary(server.file)}}));
  EXPECT_LE(rig.downloads.BytesSent(), kBigFile * 11 / 10);
}

// The query is tried again as a download is in a silent run, where nobody
// waits for it, and once in an interactive run.
TEST(DownloadRetry, TheQueryIsTriedAgainFiveTimesSilentlyAndOnceInteractively) {
  struct Row {
    const char* name;
    bool silent;
    std::size_t failures;  // 503s before the reply
    std::string failure;
    std::size_t queries;
  };
  const Row rows[] = {
      {"silent, four failures", true, 4, "", 5},
      {"silent, five failures", true, 5, "EIdHTTPProtocolException", 5},
      {"interactive, one failure", false, 1, "", 2},
      {"interactive, two failures", false, 2, "EIdHTTPProtocolException", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WorkflowRig rig;
    rig.proxy.succeeds = false;
    rig.dialogs.silentScript = {Press(kResultNo)};
    RawHttpServer service([&](std::size_t index, const std::string&) {
      if (index < row.failures) return SimpleReply("HTTP/1.1 503 Service Unavailable", {"Content-Length: 0"}, "");
      return SimpleReply("HTTP/1.1 200 OK", {"Content-Length: 0"}, "");
    });
    CurlHttpClientFactory client{HttpTimeLimits{2000ms, 10s}};
    TApplicationData app(TApplicationSeams{rig.dialogs, client, rig.shell, rig.proxy, rig.registry, rig.clock, rig.pump,
                                           rig.proxyPrompt, rig.proxyStore, service.Url("/downloads/getfile.aspx?md5="),
                                           "http://127.0.0.1/fw_downloads.aspx", std::nullopt});
    std::string failure;
    try {
      if (row.silent) {
        app.SilentCheckForUpdate();
      } else {
        app.CheckForUpdate();
      }
    } catch (const Exception& e) {
      failure = e.ClassName();
    }
    EXPECT_EQ(failure, row.failure);
    EXPECT_EQ(service.Requests().size(), row.queries);
    // With nothing on screen the query sleeps through its waits.
    EXPECT_EQ(rig.pump.pumps, 0);
  }
}

}  // namespace
}  // namespace tarnwell::test
