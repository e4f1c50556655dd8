/*
 * Replaces, reads and deletes the current user's small files directly through Win32 calls. Replace
 * and ReadOwn both take the account from the process token through TokenInformation: the first
 * builds an access list from it, the second compares it with the file's owner. ReadOwn makes its
 * checks on an open handle and passes that same handle to ReadAll, so the file checked is the file
 * read.
 */
#include "crashhandler/mail/PrivateFileWin32.h"

#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win32/Win32Handles.h"
#include "platform/win32/WideText.h"

namespace tarnwell::privatefile {

namespace {

struct LocalFree_ {
  void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};

// The user this process runs as, from its token.
std::vector<unsigned char> TokenInformation(TOKEN_INFORMATION_CLASS kind) {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  const UniqueHandle token(raw);
  // Asked twice: the first call has no buffer and only leaves the needed size here, the second
  // fills the buffer. The structure's SID pointer refers to bytes in that same buffer, so callers
  // keep the vector alive while they use the SID.
  DWORD size = 0;
  ::GetTokenInformation(token.get(), kind, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.get(), kind, buffer.data(), size, &size)) return {};
  return buffer;
}

// Call it straight after the failing call, as a later Windows call may overwrite the thread's
// error code.
std::string LastError() { return SystemErrorText(::GetLastError()); }

}  // namespace

std::optional<std::string> Replace(const std::filesystem::path& file, const std::string& bytes) {
  const std::vector<unsigned char> user = TokenInformation(TokenUser);
  if (user.empty()) return "the user's account could not be read";
  PSID sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
  // With a SID of five sub-authorities: 8 + 12 + 28 = 48 bytes. The entry's structure already
  // counts the SID's first four bytes, so four stay spare.
  const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid);
  std::vector<unsigned char> aclBuffer(aclSize);
  auto* acl = reinterpret_cast<PACL>(aclBuffer.data());
  SECURITY_DESCRIPTOR descriptor{};
  if (!::InitializeAcl(acl, aclSize, ACL_REVISION) || !::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) ||
      !::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !::SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      !::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return LastError();
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};

  std::filesystem::path temporary = file;
  // Added to the name without a separator, so the new file lies in the same folder and the move
  // stays on one volume.
  temporary += L".new";
  ::DeleteFileW(temporary.c_str());
  // CREATE_NEW: whatever appears under the name meanwhile is not written through.
  UniqueHandle out(::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
  if (out.get() == INVALID_HANDLE_VALUE) return LastError();
  std::optional<std::string> failure;
  // Written in pieces of at most 1 MiB: 2.5 MiB takes 1, 1 and 0.5. Empty bytes skip the loop and
  // give an empty file. A write of nothing counts as a failure, or the loop would not end.
  for (std::size_t done = 0; !failure && done < bytes.size();) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!::WriteFile(out.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) failure = LastError();
    done += written;
  }
  if (!failure && !::FlushFileBuffers(out.get())) failure = LastError();
  // Opened without sharing, the file must be closed before it can be moved or deleted.
  out.reset();
  if (!failure && !::MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    failure = LastError();
  if (failure) ::DeleteFileW(temporary.c_str());
  return failure;
}

std::optional<std::string> ReadOwn(const std::filesystem::path& file) {
  // READ_CONTROL is needed to ask for the owner below. The reparse flag opens a link itself, so
  // that the attribute test can see and refuse it.
  const UniqueHandle in(::CreateFileW(file.c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (in.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(in.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return std::nullopt;
  }
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(in.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // owner points into this descriptor, so it must stay allocated until the comparisons are done.
  const std::unique_ptr<void, LocalFree_> descriptorOwner(descriptor);
  // What the user makes is owned by the user, or by the token's default owner.
  const std::vector<unsigned char> user = TokenInformation(TokenUser);
  const std::vector<unsigned char> tokenOwner = TokenInformation(TokenOwner);
  const bool own = (!user.empty() && ::EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) ||
                   (!tokenOwner.empty() && ::EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(tokenOwner.data())->Owner));
  if (!own) return std::nullopt;
  return ReadAll(in.get());
}

// Reads from the handle's current position until a read succeeds with zero bytes. A failed read
// drops the text gathered so far; closing the handle is left to the caller.
std::optional<std::string> ReadAll(void* file) {
  std::string text;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, got);
  }
}

// A file or folder that was not there to begin with counts as success.
bool Remove(const std::filesystem::path& file) {
  if (::DeleteFileW(file.c_str())) return true;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace tarnwell::privatefile
