#pragma once

// Doubles at the workflow's seams: scripted task dialogs and HTTP clients, a
// recording shell, a fake clock and pump, a fixed proxy source; the registry
// is the in-memory one.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dmApplication/DialogDesigns.h"
#include "dmApplication/TApplicationData.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/MessagePump.h"
#include "platform/ProxyCredentials.h"
#include "platform/ProxySource.h"
#include "platform/ShellLauncher.h"
#include "platform/TaskDialog.h"
#include "MemoryRegistry.h"
#include "TempDir.h"
#include "utils/ShellFolders.h"

namespace tarnwell::test {

// A task dialog without a window system. A modal Show runs the next scripted
// user action and returns; a non-modal one leaves a "window" up until a close.
class ScriptedTaskDialog : public TaskDialog {
 public:
  using Action = std::function<void(ScriptedTaskDialog&)>;

  ScriptedTaskDialog(TaskDialogSettings settings, std::deque<Action>* modalScript, int* alive);
  ~ScriptedTaskDialog() override;

  // What a user does to the window.
  void PressButton(int value) { ButtonPressed(value); }
  void PressEscape() { EscapePressed(); }
  void PressCloseBox() { CloseRequested(); }

  bool WindowExists() const override { return windowExists_; }
  void InvalidateWindow() override { ++invalidations; }
  void SetDoubleBuffered(bool on) override { doubleBuffered = on; }

  int shows = 0;
  int invalidations = 0;
  bool doubleBuffered = false;
  std::vector<std::string> contents;  // every content set after the design's

 protected:
  void ShowWindow() override;
  void EndWindow() override { windowExists_ = false; }
  void ProgressChanged() override {}
  void ExpandoLinesChanged() override {}
  void ContentChanged() override { contents.push_back(Content()); }

 private:
  std::deque<Action>* modalScript_;
  int* alive_;
  bool windowExists_ = false;
};

// Makes scripted dialogs; answers each kind of modal dialog from its own queue.
class ScriptedDialogFactory : public DialogFactory {
 public:
  std::unique_ptr<TaskDialog> CreateTaskDialog(TaskDialogSettings settings) override;

  // Scripted user actions, one per modal show; an empty queue presses the close box.
  std::deque<ScriptedTaskDialog::Action> existsScript;
  std::deque<ScriptedTaskDialog::Action> silentScript;

  ScriptedTaskDialog* downloadDialog = nullptr;  // valid while the workflow lives
  ScriptedTaskDialog* existsDialog = nullptr;    // valid while the workflow lives
  int alreadyRunningShown = 0;
  int silentPromptsCreated = 0;
  int silentPromptsAlive = 0;
  int dialogsAlive = 0;

 private:
  std::deque<ScriptedTaskDialog::Action> noScript_;
};

// Presses a button of a modal dialog.
ScriptedTaskDialog::Action Press(int value);
ScriptedTaskDialog::Action CloseBox();

// One stream transfer as the client would report it.
struct TransferScript {
  std::int64_t announced = 0;       // OnWorkBegin's count; 0 for none
  std::vector<std::string> blocks;  // handed on in this order
  bool failAfterBlocks = false;     // throw once every block was handed on
};

class ScriptedHttpFactory;

// Answers text GETs from the factory's replies and streams the factory's
// transfer into the sink, raising the work events like the real client.
class ScriptedHttpClient : public HttpClient {
 public:
  explicit ScriptedHttpClient(ScriptedHttpFactory& factory);
  ~ScriptedHttpClient() override;

  std::string Get(const std::string& url) override;
  void Get(const std::string& url, ByteSink& sink) override;
  void Disconnect() override;
  const HttpReplyFacts& LastReply() const override { return reply; }

  int disconnects = 0;
  bool throwOnDisconnect = false;
  // What the last request ended as; a test may set it for a handler it calls itself.
  HttpReplyFacts reply;

 private:
  ScriptedHttpFactory& factory_;
  bool connected_ = false;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"  // GCC 12 false alarm in the name chain
TARNWELL_EXCEPTION(EScriptedNetworkError, Exception);
#pragma GCC diagnostic pop

class ScriptedHttpFactory : public HttpClientFactory {
 public:
  std::unique_ptr<HttpClient> Create() override;

  // Replies to text GETs in order; a missing reply throws EScriptedNetworkError.
  std::deque<std::string> replies;
  TransferScript transfer;

  // What was asked, and how many clients were alive when it was.
  std::vector<std::string> queryUrls;
  std::vector<HttpProxyParams> queryProxies;
  std::vector<int> aliveAtQuery;
  std::vector<std::string> downloadUrls;
  std::vector<int> aliveAtDownload;
  int alive = 0;
  int created = 0;
  ScriptedHttpClient* downloader = nullptr;  // the first client made; valid while the workflow lives
  int downloaderDisconnectsAtRelease = -1;
};

class RecordingLauncher : public ShellLauncher {
 public:
  void Open(const std::string& path) noexcept override { opened.push_back(path); }
  std::vector<std::string> opened;
};

// A tick counter that moves only when told to, or by a fixed step per reading.
class FakeClock : public Clock {
 public:
  std::uint32_t GetTickCount() override {
    const std::uint32_t now = tick;
    tick += stepPerReading;
    return now;
  }
  void Sleep(std::uint32_t milliseconds) override {
    sleeps.push_back(milliseconds);
    tick += milliseconds;
  }
  std::uint32_t tick = 0;
  std::uint32_t stepPerReading = 0;
  std::vector<std::uint32_t> sleeps;
};

// Counts pumps; runs the action scripted for the Nth pump (1-based), and
// everyPump at each.
class FakePump : public MessagePump {
 public:
  void ProcessMessages() override {
    ++pumps;
    auto action = atPump.find(pumps);
    if (action != atPump.end()) action->second();
    if (everyPump) everyPump();
  }
  int pumps = 0;
  std::map<int, std::function<void()>> atPump;
  std::function<void()> everyPump;
};

class FixedProxySource : public ProxySource {
 public:
  bool Query(InternetProxyInfo& info) const override {
    if (!succeeds) return false;
    info = setting;
    return true;
  }
  bool succeeds = true;
  InternetProxyInfo setting;
};

// Answers the proxy's questions from a script, one answer per question; none
// left (or none scripted) is the user's cancel. Records what was asked.
class ScriptedProxyPrompt : public ProxyCredentialPrompt {
 public:
  std::optional<ProxyCredentialsAnswer> Ask(const ProxyCredentialsRequest& request) override;
  void TellNotRemembered(const ProxyServerKey& proxy, const std::string& reason) override;

  std::deque<std::optional<ProxyCredentialsAnswer>> answers;
  std::vector<ProxyCredentialsRequest> questions;
  std::vector<std::string> notices;
};

// An answer to the proxy's question.
ProxyCredentialsAnswer Answer(const std::string& userName, const std::string& password, bool remember);

// A secret store in memory, by "host:port"; every call fails while failing
// is set. Records each call as "find", "save <user name>" or "forget", and
// the proxy it was for.
class MemoryCredentialStore : public ProxyCredentialStore {
 public:
  std::optional<ProxyCredentials> Find(const ProxyServerKey& proxy, bool mayUnlock) override;
  void Save(const ProxyServerKey& proxy, const ProxyCredentials& credentials) override;
  void Forget(const ProxyServerKey& proxy) override;

  std::map<std::string, ProxyCredentials> entries;
  std::vector<std::string> calls;
  std::vector<std::string> callProxies;  // "host:port" of each call
  std::vector<bool> unlockAllowed;       // of each find
  bool failing = false;
};

// A fresh temporary folder, removed with its contents at the end.
using tarnwell::test::ReadFile;
using tarnwell::test::TempDir;
using tarnwell::test::WriteFile;

// Names of everything in folder, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

// The workflow wired to fresh doubles, its local application-data folder in
// a temporary folder.
struct WorkflowRig {
  WorkflowRig();

  std::string FirmwareFolder() const;  // ends in "/"
  // Records the current user's shell folder under its value name.
  void SetShellFolder(const std::string& valueName, const std::string& path);
  std::unique_ptr<TApplicationData> Make();

  TempDir temp;
  ScriptedDialogFactory dialogs;
  ScriptedHttpFactory http;
  RecordingLauncher shell;
  FixedProxySource proxy;
  MemoryRegistry registry;
  FakeClock clock;
  FakePump pump;
  ScriptedProxyPrompt proxyPrompt;
  MemoryCredentialStore proxyStore;
  std::string serviceUrl = "http://127.0.0.1/downloads/getfile.aspx?md5=";
};

}  // namespace tarnwell::test
