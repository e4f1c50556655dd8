#pragma once

// The workflow with the real HTTP client against loopback servers of our own,
// and the firmware folder as the checks compare it.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RawHttpServer.h"
#include "WorkflowDoubles.h"
#include "platform/http/CurlHttpClientFactory.h"

namespace tarnwell::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr int kCancelDownloadButton = 100;
inline constexpr std::size_t kFileSize = 100000;

inline std::string FileBytes() {
  std::string bytes(kFileSize, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7) % 251);
  return bytes;
}

// Bytes as a short text, so that a failure shows what differs, not 100 kB.
inline std::string Summary(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes));
}

// Every file of the folder, hidden ones included, with a summary of its bytes.
inline std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& name : FolderNames(folder)) contents[name] = Summary(ReadFile(folder / name));
  return contents;
}

// The real client against a loopback service; the download comes from a
// second server. The folder starts with an older file of another name and
// one of the name the download will have.
struct NetworkRig : WorkflowRig {
  explicit NetworkRig(ScriptedReply download) : NetworkRig(std::vector<ScriptedReply>{std::move(download)}) {}
  // The download, then what later requests to that server get (the signature).
  explicit NetworkRig(std::vector<ScriptedReply> replies) : downloads(std::move(replies)) { Prepare(); }
  // Each request to the download's server answered by replier.
  explicit NetworkRig(RawHttpServer::Replier replier) : downloads(std::move(replier)) { Prepare(); }

  void Prepare() {
    fs::create_directories(FirmwareFolder());
    WriteFile(Folder() / "A-old.bin", "old");
    WriteFile(Folder() / "New.bin", "previous version");
    clock.stepPerReading = 1000;  // every work event refreshes
    proxy.succeeds = false;
  }

  fs::path Folder() const { return FirmwareFolder(); }
  std::string Target() const { return FirmwareFolder() + "New.bin"; }

  // Runs one check whose service answers url; the class of what escaped, or "".
  std::string Check(const std::string& url) {
    RawHttpServer service(SimpleReply("HTTP/1.1 200 OK", {"Content-Length: " + std::to_string(url.size())}, url));
    serviceUrl = service.Url("/downloads/getfile.aspx?md5=");
    TApplicationData app(TApplicationSeams{dialogs, client, shell, proxy, registry, clock, pump, proxyPrompt,
                                           proxyStore, serviceUrl, "http://127.0.0.1/fw_downloads.aspx", key,
                                           retries});
    try {
      app.CheckForUpdate();
    } catch (const Exception& e) {
      message = e.Message();
      return e.ClassName();
    }
    return "";
  }

  RawHttpServer downloads;
  std::optional<UpdateKey> key;
  RetryPolicy retries;
  std::string message;  // of what escaped the last check
  CurlHttpClientFactory client{HttpTimeLimits{2000ms, 10s}};
};

}  // namespace tarnwell::test
