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

// What follows the label of a status line and its blanks; empty when nothing does.
std::string ValueAfter(const std::string& line, std::size_t labelLength) {
  const std::size_t start = line.find_first_not_of(" \t", labelLength);
  return start == std::string::npos ? std::string() : line.substr(start);
}

// The first number of a status line's value (the real uid of "Uid:").
std::optional<uid_t> FirstNumber(const std::string& value) {
  uid_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end == value.data()) return std::nullopt;
  return number;
}

// The program's name from its executable; the kernel's name is cut to 15 bytes.
std::string ProgramName(const std::filesystem::path& process, const std::string& kernelName) {
  std::error_code ec;
  std::string exe = std::filesystem::read_symlink(process / "exe", ec).filename().string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  if (!ec && !exe.empty()) return exe;
  // Any process may name itself anything, nothing included.
  return kernelName.empty() ? "(no name)" : kernelName;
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
  // Stepped with an error code: a process may end while the folder is read.
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::directory_entry& entry = *it;
    const std::string id = entry.path().filename().string();
    long pid = 0;
    const auto [stop, error] = std::from_chars(id.data(), id.data() + id.size(), pid);
    if (error != std::errc() || stop != id.data() + id.size()) continue;
    std::ifstream status(entry.path() / "status");
    if (!status) continue;  // ended meanwhile
    Row row{pid, "?", "-", ""};
    std::optional<uid_t> owner;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("Name:")) row.name = ValueAfter(line, 5);
      if (line.starts_with("Uid:")) owner = FirstNumber(ValueAfter(line, 4));
      if (line.starts_with("VmRSS:")) row.memory = ValueAfter(line, 6);
    }
    // Kernel threads hold no memory of their own and are no programs.
    if (row.memory.empty() || row.memory == "-" || !owner) continue;
    if (*owner != self) {
      ++othersLeftOut;
      continue;
    }
    row.user = UserName(*owner, users);
    row.name = ProgramName(entry.path(), row.name);
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.pid < b.pid; });
  if (ec) throw std::filesystem::filesystem_error("reading /proc", ec);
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
