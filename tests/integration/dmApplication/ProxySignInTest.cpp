// The whole check through tinyproxy asking for its account, with the real
// client: who is asked, what is remembered, and how a run ends. The prompt and
// the secret store are the doubles at their seams; the real ones have tests
// of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "RawHttpServer.h"
#include "TinyproxyServer.h"
#include "WorkflowDoubles.h"
#include "platform/http/CurlHttpClientFactory.h"

namespace tarnwell::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Both passwords come from macros. kRight is the one the proxy is started with, and kWrong must
// differ from it, or the rows that expect a refusal would sign in.
const char* const kRight = TARNWELL_TEST_PROXY_PASSWORD;
const char* const kWrong = TARNWELL_TEST_PROXY_WRONG_PASSWORD;
const std::string kFirmware(50000, 'f');

// Puts a password-protected proxy in front of two loopback servers: service answers the query with
// the address of New.bin, and downloads serves that file. One rig is built per row, so no answer,
// stored password or request count carries over.
struct ProxyRig : WorkflowRig {
  ProxyRig()
      : tinyproxy(TinyproxyServer::Account{TARNWELL_TEST_PROXY_USER, kRight}),
        downloads(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(kFirmware.size())}, kFirmware)),
        url("http://127.0.0.1:" + std::to_string(downloads.Port()) + "/New.bin"),
        service(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(url.size())}, url)) {
    // These members belong to the base rig, so they are set in the body, after service and
    // tinyproxy exist and their ports can be read.
    serviceUrl = service.Url("/downloads/getfile.aspx?md5=");
    proxy.setting = {INTERNET_OPEN_TYPE_PROXY, "127.0.0.1:" + std::to_string(tinyproxy.Port())};
    clock.stepPerReading = 1000;
    fs::create_directories(FirmwareFolder());
    // This older file tells the two endings apart: after a download the folder must hold just
    // New.bin, otherwise just Old.bin.
    WriteFile(fs::path(FirmwareFolder()) / "Old.bin", "old");
  }

  // The same host:port text as in proxy.setting. The test files remembered passwords under it and
  // expects both the prompt and the store to name the proxy this way.
  std::string Key() const { return "127.0.0.1:" + std::to_string(tinyproxy.Port()); }

  // Runs one check; the class of what escaped, or "".
  std::string Check(bool silent) {
    // No update key is passed here, where NetworkRig passes its own, and the test below counts on
    // a single request to the downloads server.
    TApplicationData app(TApplicationSeams{dialogs, client, shell, proxy, registry, clock, pump, proxyPrompt,
                                           proxyStore, serviceUrl, "http://127.0.0.1/fw_downloads.aspx", std::nullopt});
    try {
      // A cancel at the prompt also ends with "", just as a finished download does, so the caller
      // must look at the folder and the launched files to tell them apart.
      silent ? app.SilentCheckForUpdate() : app.CheckForUpdate();
    } catch (const Exception& e) {
      message = e.Message();
      return e.ClassName();
    }
    return "";
  }

  // The order of these members matters, because they are initialised as declared: url needs the
  // port of downloads, and service needs the finished url for its body and Content-Length.
  TinyproxyServer tinyproxy;
  RawHttpServer downloads;
  std::string url;
  RawHttpServer service;
  CurlHttpClientFactory client{HttpTimeLimits{5000ms, 10s}};
  std::string message;
};

TEST(ProxySignIn, AsksOnlyWhenItMayRemembersOnlyWhatTheProxyAcceptedAndGivesUpAfterThreeRefusals) {
  struct Row {
    const char* name;
    bool silent;
    const char* stored;  // the remembered password; none: nothing remembered
    bool storeFails;
    std::vector<std::optional<ProxyCredentialsAnswer>> answers;  // none: the user cancels
    std::string failure;                                         // what escapes; "" for none
    bool downloaded;
    std::vector<std::string> questions;  // "<user name filled in>|<Remember>|<refused before>" per question
    std::vector<std::string> storeCalls;
  };
  const std::string kUser = TARNWELL_TEST_PROXY_USER;
  // In the row with a wrong password first, the first question is "|0|0", with nothing filled in.
  // After the refusal the user name and the Remember choice come back with the refused mark,
  // "|1|1" behind the name, and "save" follows just once, for the accepted password. A stale
  // stored password counts as a refusal already, so the first question there starts filled in. A
  // silent run asks nothing and leaves the stale entry alone.
  const Row rows[] = {
      {"asked once and remembered",
       false,
       nullptr,
       false,
       {Answer(kUser, kRight, true)},
       "",
       true,
       {"|0|0"},
       {"find", "save " + kUser}},
      {"asked once, not remembered",
       false,
       nullptr,
       false,
       {Answer(kUser, kRight, false)},
       "",
       true,
       {"|0|0"},
       {"find"}},
      {"a wrong password, then the right one",
       false,
       nullptr,
       false,
       {Answer(kUser, kWrong, true), Answer(kUser, kRight, true)},
       "",
       true,
       {"|0|0", kUser + "|1|1"},
       {"find", "save " + kUser}},
      {"three wrong passwords",
       false,
       nullptr,
       false,
       {Answer(kUser, kWrong, false), Answer(kUser, kWrong, false), Answer(kUser, kWrong, false)},
       "EProxySignInRequired",
       false,
       {"|0|0", kUser + "|0|1", kUser + "|0|1"},
       {"find"}},
      {"remembered, interactive", false, kRight, false, {}, "", true, {}, {"find"}},
      {"remembered, silent", true, kRight, false, {}, "", true, {}, {"find"}},
      {"nothing remembered, silent", true, nullptr, false, {}, "EProxySignInRequired", false, {}, {"find"}},
      {"a stale password remembered, silent", true, kWrong, false, {}, "EProxySignInRequired", false, {}, {"find"}},
      {"a stale password remembered, then asked and not kept",
       false,
       kWrong,
       false,
       {Answer(kUser, kRight, false)},
       "",
       true,
       {kUser + "|1|1"},
       {"find", "forget"}},
      {"the user cancels", false, nullptr, false, {std::nullopt}, "", false, {"|0|0"}, {"find"}},
      {"a store that cannot be used",
       false,
       nullptr,
       true,
       {Answer(kUser, kRight, true)},
       "",
       true,
       {"|0|0"},
       {"find", "save " + kUser}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProxyRig rig;
    const std::string key = rig.Key();
    if (row.stored) rig.proxyStore.entries[key] = ProxyCredentials{kUser, Secret(row.stored)};
    rig.proxyStore.failing = row.storeFails;
    rig.proxyPrompt.answers.assign(row.answers.begin(), row.answers.end());
    rig.dialogs.silentScript = {Press(kResultYes)};

    EXPECT_EQ(rig.Check(row.silent), row.failure);
    // The rows that fail share one message, whether three answers were refused or a silent run
    // could not ask.
    if (!row.failure.empty()) {
      EXPECT_EQ(rig.message, kProxySignInRequiredMessage);
    }

    std::vector<std::string> questions;
    for (const auto& q : rig.proxyPrompt.questions) {
      EXPECT_EQ(q.proxy.Text(), key);
      questions.push_back(q.userName + "|" + (q.remember ? "1" : "0") + "|" + (q.lastRefused ? "1" : "0"));
    }
    EXPECT_EQ(questions, row.questions);
    EXPECT_EQ(rig.proxyStore.calls, row.storeCalls);
    for (const auto& proxy : rig.proxyStore.callProxies) EXPECT_EQ(proxy, key);
    // Only an interactive run may have the desktop unlock its store.
    for (const bool unlock : rig.proxyStore.unlockAllowed) EXPECT_EQ(unlock, !row.silent);
    // A store that fails costs one notice, not the run: its row calls both "find" and "save", yet
    // still downloads.
    EXPECT_EQ(rig.proxyPrompt.notices.size(), row.storeFails ? 1u : 0u);

    const std::vector<std::string> launched = rig.shell.opened;
    if (row.downloaded) {
      EXPECT_EQ(launched, std::vector<std::string>{rig.FirmwareFolder() + "New.bin"});
      EXPECT_EQ(FolderNames(rig.FirmwareFolder()), std::vector<std::string>{"New.bin"});
      // One query and one download reached past the proxy, each once.
      EXPECT_EQ(rig.service.Requests().size(), 1u);
      EXPECT_EQ(rig.downloads.Requests().size(), 1u);
    } else {
      // The query itself has to pass the proxy, so without a sign-in not even the service sees a
      // request, and the old firmware stays in place.
      EXPECT_TRUE(launched.empty());
      EXPECT_EQ(FolderNames(rig.FirmwareFolder()), std::vector<std::string>{"Old.bin"});
      EXPECT_TRUE(rig.service.Requests().empty());
    }
    // What is remembered afterwards is what the proxy accepted, or nothing.
    const auto kept = rig.proxyStore.entries.find(key);
    // The last store call decides. After "save" the new password is there; after "find" an earlier
    // entry stays as it was, even a stale one; after "forget" there is none. Each row needs at
    // least one expected call, or back() would read an empty vector.
    const bool keeps = !row.storeFails &&
                       (row.storeCalls.back() == "save " + kUser || (row.stored && row.storeCalls.back() == "find"));
    // This has to be an ASSERT, since kept is dereferenced below. A failure here ends the whole
    // test, so later rows do not run.
    ASSERT_EQ(kept != rig.proxyStore.entries.end(), keeps);
    if (keeps) {
      EXPECT_EQ(kept->second.userName, kUser);
      // Comparing inside EXPECT_TRUE keeps the two passwords out of the failure output, which
      // EXPECT_EQ would try to print.
      EXPECT_TRUE(kept->second.password == Secret(row.storeCalls.back() == "find" ? row.stored : kRight))
          << "another password was remembered";
    }
  }
}

}  // namespace
}  // namespace tarnwell::test
