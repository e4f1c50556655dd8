/*
 * Plays the user, the network, the proxy prompt and the credential store for the workflow, from
 * queues that a test fills beforehand. The factories hand ownership of their dialogs and clients
 * to the caller, but keep raw pointers and counters so that a test can watch them. Calls are
 * recorded before their outcome is decided, so failed ones show up too. WorkflowRig ties one set
 * of doubles to a temporary folder and builds the workflow on it.
 */
#include "WorkflowDoubles.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarnwell::test {

namespace fs = std::filesystem;

ScriptedTaskDialog::ScriptedTaskDialog(TaskDialogSettings settings, std::deque<Action>* modalScript, int* alive)
    : TaskDialog(std::move(settings)), modalScript_(modalScript), alive_(alive) {
  ++*alive_;
}

ScriptedTaskDialog::~ScriptedTaskDialog() { --*alive_; }

// A modal show runs one scripted action and then takes the window down, whatever the action did. A
// non-modal show returns at once with the window still up.
void ScriptedTaskDialog::ShowWindow() {
  ++shows;
  windowExists_ = true;
  if (!Settings().Modal) return;
  if (modalScript_->empty()) {
    PressCloseBox();
  } else {
    // Taken off the queue before it runs, so an action that leads to another modal show gets the
    // next entry, not itself again.
    Action action = std::move(modalScript_->front());
    modalScript_->pop_front();
    action(*this);
  }
  windowExists_ = false;
}

ScriptedTaskDialog::Action Press(int value) {
  return [value](ScriptedTaskDialog& dialog) { dialog.PressButton(value); };
}

ScriptedTaskDialog::Action CloseBox() {
  return [](ScriptedTaskDialog& dialog) { dialog.PressCloseBox(); };
}

// Tells the dialogs apart by comparing their content text with that of each design. The settings
// are moved from just inside a matching branch, which returns, so the later comparisons still see
// them whole.
std::unique_ptr<TaskDialog> ScriptedDialogFactory::CreateTaskDialog(TaskDialogSettings settings) {
  const TaskDialogSettings download = DownloadDialogDesign("");
  const TaskDialogSettings exists = ExistsDialogDesign();
  const TaskDialogSettings silent = SilentPromptDesign();
  if (settings.Content == AlreadyRunningDesign().Content) {
    ++alreadyRunningShown;
    // Nothing fills noScript_, so a modal show of this dialog ends with the close box.
    return std::make_unique<ScriptedTaskDialog>(std::move(settings), &noScript_, &dialogsAlive);
  }
  if (settings.Content == download.Content) {
    auto dialog = std::make_unique<ScriptedTaskDialog>(std::move(settings), &noScript_, &dialogsAlive);
    downloadDialog = dialog.get();
    return dialog;
  }
  if (settings.Content == exists.Content) {
    auto dialog = std::make_unique<ScriptedTaskDialog>(std::move(settings), &existsScript, &dialogsAlive);
    existsDialog = dialog.get();
    return dialog;
  }
  if (settings.Content == silent.Content) {
    ++silentPromptsCreated;
    // Counted apart so that a test sees the prompt released after use.
    struct Prompt : ScriptedTaskDialog {
      Prompt(TaskDialogSettings s, std::deque<Action>* script, int* all, int* prompts)
          : ScriptedTaskDialog(std::move(s), script, all), prompts_(prompts) {
        // The base class counts the prompt in dialogsAlive as well, so one live prompt raises both
        // counters.
        ++*prompts_;
      }
      ~Prompt() override { --*prompts_; }
      int* prompts_;
    };
    return std::make_unique<Prompt>(std::move(settings), &silentScript, &dialogsAlive, &silentPromptsAlive);
  }
  // A dialog the tests don't know ends in an exception instead of being answered by chance.
  throw std::logic_error("unexpected dialog: " + settings.Content);
}

ScriptedHttpClient::ScriptedHttpClient(ScriptedHttpFactory& factory) : factory_(factory) { ++factory_.alive; }

ScriptedHttpClient::~ScriptedHttpClient() {
  --factory_.alive;
  // Copies the count out while the client still exists, so that a test can read it after the
  // release.
  if (factory_.downloader == this) factory_.downloaderDisconnectsAtRelease = disconnects;
}

// Takes one reply per call: with two replies queued, the third call throws. The outcome is set
// before the throw, so LastReply() tells of the failure as well.
std::string ScriptedHttpClient::Get(const std::string& url) {
  factory_.queryUrls.push_back(url);
  factory_.queryProxies.push_back(ProxyParams);
  factory_.aliveAtQuery.push_back(factory_.alive);
  reply = HttpReplyFacts{};
  if (factory_.replies.empty()) {
    reply.outcome = HttpOutcome::NetworkFailure;
    throw EScriptedNetworkError("Socket Error # 10061\r\nConnection refused.");
  }
  std::string text = factory_.replies.front();
  factory_.replies.pop_front();
  reply.status = 200;
  reply.outcome = HttpOutcome::Complete;
  return text;
}

// Reports running totals, not block sizes: blocks of 4 and 3 bytes give OnWork counts of 4 and 7.
// If the handler disconnects at 4, the first block is still written, the second is not, and the
// outcome is Cancelled.
void ScriptedHttpClient::Get(const std::string& url, ByteSink& sink) {
  factory_.downloadUrls.push_back(url);
  factory_.aliveAtDownload.push_back(factory_.alive);
  const TransferScript& script = factory_.transfer;
  reply = HttpReplyFacts{};
  reply.status = 200;
  reply.outcome = HttpOutcome::Complete;
  // A body of length 0 is not read at all: no work events.
  if (script.blocks.empty() && !script.failAfterBlocks) return;
  // Set before OnWorkBegin, so a disconnect from that handler ends the transfer before the first
  // block.
  connected_ = true;
  if (OnWorkBegin) OnWorkBegin(*this, TWorkMode::wmRead, script.announced);
  std::int64_t count = 0;
  for (const std::string& block : script.blocks) {
    if (!connected_) break;
    count += static_cast<std::int64_t>(block.size());
    if (OnWork) OnWork(*this, TWorkMode::wmRead, count);
    // The block taken in goes to the sink even when the handler disconnected.
    sink.Write(block.data(), block.size());
  }
  // Read before OnWorkEnd, so a disconnect from that handler no longer changes the outcome. A
  // cancel wins over a scripted failure, and the call then returns without throwing.
  const bool cancelled = !connected_;
  const bool fails = script.failAfterBlocks && !cancelled;
  if (cancelled) reply.outcome = HttpOutcome::Cancelled;
  if (fails) reply.outcome = HttpOutcome::NetworkFailure;
  if (OnWorkEnd) OnWorkEnd(*this, TWorkMode::wmRead);
  // Thrown last, after OnWorkEnd has run with the outcome already set.
  if (fails) throw EScriptedNetworkError("Socket Error # 10054\r\nConnection reset by peer.");
}

// The count and the flag change before the throw, so a disconnect that fails still stops the
// transfer if the handler catches the exception.
void ScriptedHttpClient::Disconnect() {
  ++disconnects;
  connected_ = false;
  if (throwOnDisconnect) throw EScriptedNetworkError("Disconnect failed");
}

std::unique_ptr<HttpClient> ScriptedHttpFactory::Create() {
  auto client = std::make_unique<ScriptedHttpClient>(*this);
  // The counter is compared before it goes up, so just the first client becomes the downloader.
  if (created++ == 0) downloader = client.get();
  return client;
}

std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Directory iteration has no set order; sorting lets a test compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

// A queued nullopt is a cancel too, which lets a script cancel one question and answer the next.
std::optional<ProxyCredentialsAnswer> ScriptedProxyPrompt::Ask(const ProxyCredentialsRequest& request) {
  questions.push_back(request);
  if (answers.empty()) return std::nullopt;
  std::optional<ProxyCredentialsAnswer> answer = answers.front();
  answers.pop_front();
  return answer;
}

void ScriptedProxyPrompt::TellNotRemembered(const ProxyServerKey& /*proxy*/, const std::string& reason) {
  notices.push_back(reason);
}

ProxyCredentialsAnswer Answer(const std::string& userName, const std::string& password, bool remember) {
  return {{userName, Secret(password)}, remember};
}

// unlockAllowed grows with finds alone, so its indexes differ from those of calls: after find,
// save, find it has two entries and calls has three.
std::optional<ProxyCredentials> MemoryCredentialStore::Find(const ProxyServerKey& proxy, bool mayUnlock) {
  calls.push_back("find");
  callProxies.push_back(proxy.Text());
  unlockAllowed.push_back(mayUnlock);
  if (failing) throw ECredentialStoreError("the store is locked");
  const auto found = entries.find(proxy.Text());
  if (found == entries.end()) return std::nullopt;
  return found->second;
}

void MemoryCredentialStore::Save(const ProxyServerKey& proxy, const ProxyCredentials& credentials) {
  calls.push_back("save " + credentials.userName);
  callProxies.push_back(proxy.Text());
  if (failing) throw ECredentialStoreError("the store is locked");
  // Replaces an earlier entry for the same proxy.
  entries[proxy.Text()] = credentials;
}

void MemoryCredentialStore::Forget(const ProxyServerKey& proxy) {
  calls.push_back("forget");
  callProxies.push_back(proxy.Text());
  if (failing) throw ECredentialStoreError("the store is locked");
  // Forgetting a proxy without an entry changes nothing.
  entries.erase(proxy.Text());
}

WorkflowRig::WorkflowRig() { SetShellFolder("Local AppData", temp.Path().string()); }

void WorkflowRig::SetShellFolder(const std::string& valueName, const std::string& path) {
  registry.SetValue(RegistryRoot::CurrentUser, kShellFoldersKey, valueName, path);
}

// Builds the path without creating the folder. It starts from temp, so it doesn't follow a later
// SetShellFolder to another place.
std::string WorkflowRig::FirmwareFolder() const {
  return (temp.Path() / "Dolvin" / "Tarnwell Updater" / "Files").string() + kPathDelim;
}

// Workflows made from the same rig share its doubles, so scripts and records carry on from one to
// the next.
std::unique_ptr<TApplicationData> WorkflowRig::Make() {
  return std::make_unique<TApplicationData>(TApplicationSeams{dialogs, http, shell, proxy, registry, clock, pump,
                                                              proxyPrompt, proxyStore, serviceUrl,
                                                              "http://127.0.0.1/fw_downloads.aspx", std::nullopt});
}

}  // namespace tarnwell::test
