#include "platform/win32/CredUiProxyPrompt.h"

#include <windows.h>
#include <objbase.h>
#include <wincred.h>

#include <array>
#include <cwchar>
#include <vector>

#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

constexpr wchar_t kCaption[] = L"Tarnwell Updater";

// wincred.h's value; mingw-w64's headers lack it.
#ifndef CRED_PACK_GENERIC_CREDENTIALS
constexpr DWORD CRED_PACK_GENERIC_CREDENTIALS = 0x4;
#endif

template <std::size_t N>
void Wipe(std::array<wchar_t, N>& text) {
  WipeBytes(text.data(), sizeof text);
}

// The prompt's answer buffer, wiped before the system gets it back.
class AnswerBuffer {
 public:
  ~AnswerBuffer() {
    if (data == nullptr) return;
    ::SecureZeroMemory(data, size);
    ::CoTaskMemFree(data);
  }
  void* data = nullptr;
  ULONG size = 0;
};

[[noreturn]] void Fail(const char* what, DWORD error) {
  throw ECredentialPromptError(std::string("The system's credential prompt failed (") + what +
                               "): " + SystemErrorText(error));
}

// The user name filled in, packed as the newer prompt takes it; empty when
// there is none or the system cannot pack it.
std::vector<BYTE> PackedUserName(const std::string& userName) {
  std::vector<BYTE> packed;
  if (userName.empty()) return packed;
  std::wstring user = WideFromText(userName);
  wchar_t noPassword[] = L"";
  DWORD size = 0;
  ::CredPackAuthenticationBufferW(CRED_PACK_GENERIC_CREDENTIALS, user.data(), noPassword, nullptr, &size);
  if (size == 0) return packed;
  packed.resize(size);
  if (!::CredPackAuthenticationBufferW(CRED_PACK_GENERIC_CREDENTIALS, user.data(), noPassword, packed.data(), &size)) {
    packed.clear();
  }
  return packed;
}

// CredUIPromptForWindowsCredentialsW; none in status ERROR_CANCELLED, and
// ERROR_CALL_NOT_IMPLEMENTED where the system lacks it.
std::optional<ProxyCredentialsAnswer> AskNewerPrompt(const CREDUI_INFOW& info, const ProxyCredentialsRequest& request,
                                                     DWORD& status) {
  std::vector<BYTE> packed = PackedUserName(request.userName);
  ULONG package = 0;
  AnswerBuffer answerBuffer;
  BOOL save = request.remember ? TRUE : FALSE;
  status = ::CredUIPromptForWindowsCredentialsW(
      const_cast<CREDUI_INFOW*>(&info), request.lastRefused ? ERROR_LOGON_FAILURE : 0, &package,
      packed.empty() ? nullptr : packed.data(), static_cast<ULONG>(packed.size()), &answerBuffer.data,
      &answerBuffer.size, &save, CREDUIWIN_GENERIC | CREDUIWIN_CHECKBOX);
  if (status != ERROR_SUCCESS) return std::nullopt;

  std::array<wchar_t, CREDUI_MAX_USERNAME_LENGTH + 1> user{};
  std::array<wchar_t, CREDUI_MAX_DOMAIN_TARGET_LENGTH + 1> domain{};
  std::array<wchar_t, CREDUI_MAX_PASSWORD_LENGTH + 1> password{};
  DWORD userLength = static_cast<DWORD>(user.size());
  DWORD domainLength = static_cast<DWORD>(domain.size());
  DWORD passwordLength = static_cast<DWORD>(password.size());
  const BOOL unpacked =
      ::CredUnPackAuthenticationBufferW(0, answerBuffer.data, answerBuffer.size, user.data(), &userLength,
                                        domain.data(), &domainLength, password.data(), &passwordLength);
  const DWORD error = ::GetLastError();
  ProxyCredentialsAnswer answer;
  if (unpacked) {
    // A domain the user typed stays with the name, as the proxy expects it.
    answer.credentials.userName =
        domain[0] != L'\0' ? TextFromWide(domain.data()) + "\\" + TextFromWide(user.data()) : TextFromWide(user.data());
    answer.credentials.password = SecretFromWide(password.data(), std::wcslen(password.data()));
    answer.remember = save != FALSE;
  }
  Wipe(password);
  if (!unpacked) Fail("reading its answer", error);
  return answer;
}

// CredUIPromptForCredentialsW, the older prompt.
std::optional<ProxyCredentialsAnswer> AskOlderPrompt(const CREDUI_INFOW& info, const ProxyCredentialsRequest& request) {
  const std::wstring target = WideFromText(request.proxy.Text());
  std::array<wchar_t, CREDUI_MAX_USERNAME_LENGTH + 1> user{};
  std::array<wchar_t, CREDUI_MAX_PASSWORD_LENGTH + 1> password{};
  const std::wstring filledIn = WideFromText(request.userName);
  if (filledIn.size() < user.size()) filledIn.copy(user.data(), filledIn.size());
  BOOL save = request.remember ? TRUE : FALSE;
  DWORD flags = CREDUI_FLAGS_GENERIC_CREDENTIALS | CREDUI_FLAGS_ALWAYS_SHOW_UI | CREDUI_FLAGS_DO_NOT_PERSIST |
                CREDUI_FLAGS_SHOW_SAVE_CHECK_BOX;
  if (request.lastRefused) flags |= CREDUI_FLAGS_INCORRECT_PASSWORD;
  const DWORD status = ::CredUIPromptForCredentialsW(
      const_cast<CREDUI_INFOW*>(&info), target.c_str(), nullptr, request.lastRefused ? ERROR_LOGON_FAILURE : 0,
      user.data(), static_cast<ULONG>(user.size()), password.data(), static_cast<ULONG>(password.size()), &save, flags);
  std::optional<ProxyCredentialsAnswer> answer;
  if (status == NO_ERROR) {
    answer.emplace();
    std::wstring name(user.data());
    // Some versions (wine's) put the target before a name without a domain,
    // as if it were one; a proxy's address is none.
    const std::wstring qualified = target + L"\\";
    if (name.rfind(qualified, 0) == 0) name.erase(0, qualified.size());
    answer->credentials.userName = TextFromWide(name);
    answer->credentials.password = SecretFromWide(password.data(), std::wcslen(password.data()));
    answer->remember = save != FALSE;
  }
  Wipe(password);
  if (status != NO_ERROR && status != ERROR_CANCELLED) Fail("CredUIPromptForCredentialsW", status);
  return answer;
}

}  // namespace

std::optional<ProxyCredentialsAnswer> CredUiProxyPrompt::Ask(const ProxyCredentialsRequest& request) {
  const std::wstring message = WideFromText(ProxySignInText(request));
  CREDUI_INFOW info{};
  info.cbSize = sizeof info;
  // Owned by the download dialog when it is up, which stays on top.
  info.hwndParent = ::GetActiveWindow();
  info.pszMessageText = message.c_str();
  info.pszCaptionText = kCaption;
  DWORD status = ERROR_SUCCESS;
  std::optional<ProxyCredentialsAnswer> answer = AskNewerPrompt(info, request, status);
  if (status == ERROR_CALL_NOT_IMPLEMENTED || status == ERROR_NOT_SUPPORTED) return AskOlderPrompt(info, request);
  if (status != ERROR_SUCCESS && status != ERROR_CANCELLED) Fail("CredUIPromptForWindowsCredentialsW", status);
  return answer;
}

void CredUiProxyPrompt::TellNotRemembered(const ProxyServerKey& proxy, const std::string& reason) {
  const std::wstring text = WideFromText(ProxyNotRememberedText(proxy, reason));
  ::MessageBoxW(::GetActiveWindow(), text.c_str(), kCaption, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace tarnwell
