#include "platform/win32/CredentialManagerStore.h"

#include <windows.h>
#include <wincred.h>

#include <memory>

#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

std::wstring TargetName(const ProxyServerKey& proxy) { return WideFromText("Tarnwell Updater/proxy/" + proxy.Text()); }

[[noreturn]] void Fail(DWORD error) {
  throw ECredentialStoreError("the Credential Manager: " + SystemErrorText(error));
}

// The credential the system handed out, its secret wiped before it goes back.
struct CredentialFree {
  void operator()(CREDENTIALW* credential) const noexcept {
    if (credential->CredentialBlob != nullptr)
      ::SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
    ::CredFree(credential);
  }
};

}  // namespace

std::optional<ProxyCredentials> CredentialManagerStore::Find(const ProxyServerKey& proxy, bool /*mayUnlock*/) {
  const std::wstring target = TargetName(proxy);
  CREDENTIALW* raw = nullptr;
  if (!::CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_NOT_FOUND) return std::nullopt;
    Fail(error);
  }
  const std::unique_ptr<CREDENTIALW, CredentialFree> credential(raw);
  ProxyCredentials found;
  found.userName = credential->UserName != nullptr ? TextFromWide(credential->UserName) : "";
  // Written by Save as UTF-16 without its terminator.
  found.password = SecretFromWide(reinterpret_cast<const wchar_t*>(credential->CredentialBlob),
                                  credential->CredentialBlobSize / sizeof(wchar_t));
  return found;
}

void CredentialManagerStore::Save(const ProxyServerKey& proxy, const ProxyCredentials& credentials) {
  std::wstring target = TargetName(proxy);
  std::wstring user = WideFromText(credentials.userName);
  std::wstring password = WideFromSecret(credentials.password);
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target.data();
  credential.UserName = user.data();
  credential.CredentialBlob = reinterpret_cast<BYTE*>(password.data());
  credential.CredentialBlobSize = static_cast<DWORD>(password.size() * sizeof(wchar_t));
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  // One write replaces what was there: a kill leaves the old entry or the new one.
  const BOOL written = ::CredWriteW(&credential, 0);
  const DWORD error = ::GetLastError();
  WipeBytes(password.data(), password.size() * sizeof(wchar_t));
  if (!written) Fail(error);
}

void CredentialManagerStore::Forget(const ProxyServerKey& proxy) {
  const std::wstring target = TargetName(proxy);
  if (!::CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) {
    const DWORD error = ::GetLastError();
    if (error != ERROR_NOT_FOUND) Fail(error);
  }
}

}  // namespace tarnwell
