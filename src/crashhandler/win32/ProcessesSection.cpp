// The processes section: the processes of the user the handler runs as,
// which is the program's user. Other users' processes are none of the report's business.
#include <windows.h>
#include <tlhelp32.h>

#include <vector>

#include "crashhandler/win32/ReportSections.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

// Returns the whole TOKEN_USER record, not just the SID, because its Sid member points into the
// same buffer. Moving the vector keeps that pointer good; a copy would still point into the first
// buffer.
std::vector<unsigned char> UserOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  const UniqueHandle owned(token);
  // The first call only asks for the size, which depends on the SID; it is expected to fail and
  // leaves size at 0 if even that cannot be told.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return {};
  return user;
}

bool SameUser(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  // An unknown user matches nobody, not even another unknown one.
  if (a.empty() || b.empty()) return false;
  return ::EqualSid(reinterpret_cast<const TOKEN_USER*>(a.data())->User.Sid,
                    reinterpret_cast<const TOKEN_USER*>(b.data())->User.Sid) != 0;
}

}  // namespace

std::string ListOwnProcesses() {
  const std::vector<unsigned char> me = UserOf(::GetCurrentProcess());
  const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return "the processes could not be listed\n";
  std::string text;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set.
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    // Processes that the handler may not open are skipped, just like those of other users.
    const UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
    if (!process || !SameUser(me, UserOf(process.get()))) continue;
    std::wstring path(MAX_PATH * 4, L'\0');
    // Goes in as the room in characters and comes back as the length without the terminator, to
    // which path is then cut.
    DWORD length = static_cast<DWORD>(path.size());
    if (::QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) {
      path.resize(length);
    } else {
      // The snapshot has only the file name, without its folder.
      path = entry.szExeFile;
    }
    text += std::to_string(entry.th32ProcessID) + "  " + TextFromWide(path) + '\n';
  }
  return text.empty() ? "no processes could be listed\n" : text;
}

}  // namespace tarnwell
