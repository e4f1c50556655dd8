// The "processes" section: the user's own running processes, from /proc.
// Other users' processes are only counted: what they run is theirs to tell.

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "crashhandler/report/ReportSections.h"

namespace tarnwell {

namespace {

std::string UserName(uid_t uid, std::map<uid_t, std::string>& known) {
  const auto cached = known.find(uid);
  if (cached != known.end()) return cached->second;
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  std::string name = std::to_string(uid);
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) name = found->pw_name;
  return known[uid] = name;
}

// The program's name from its executable; the kernel's name is cut to 15 bytes.
std::string ProgramName(const std::filesystem::path& process, const std::string& kernelName) {
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink(process / "exe", ec).filename().string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  return ec || exe.empty() ? kernelName : exe;
}

}  // namespace

std::string ListRunningProcesses() {
  struct Row {
    long pid;
    std::string user;
    std::string memory;
    std::string name;
  };
  std::vector<Row> rows;
  std::map<uid_t, std::string> users;
  const uid_t self = ::getuid();
  std::size_t othersLeftOut = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string id = entry.path().filename().string();
    long pid = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), pid);
    if (error != std::errc() || end != id.data() + id.size()) continue;
    std::ifstream status(entry.path() / "status");
    if (!status) continue;  // ended meanwhile
    Row row{pid, "?", "-", "?"};
    std::optional<uid_t> owner;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Name:")) row.name = line.substr(line.find_first_not_of(" \t", 5));
      if (line.starts_with("Uid:")) owner = static_cast<uid_t>(std::stoul(line.substr(4)));
      if (line.starts_with("VmRSS:")) row.memory = line.substr(line.find_first_not_of(" \t", 6));
    }
    // Kernel threads hold no memory of their own and are no programs.
    if (row.memory == "-" || !owner) continue;
    if (*owner != self) {
      ++othersLeftOut;
      continue;
    }
    row.user = UserName(*owner, users);
    row.name = ProgramName(entry.path(), row.name);
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.pid < b.pid; });
  std::string text = "    pid  user          memory (rss)  name\n";
  for (const Row& row : rows) {
    char line[512];
    std::snprintf(line, sizeof line, "%7ld  %-12s  %12s  %s\n", row.pid, row.user.c_str(), row.memory.c_str(),
                  row.name.c_str());
    text += line;
  }
  text += std::to_string(othersLeftOut) + " processes of other users left out\n";
  return text;
}

}  // namespace tarnwell
