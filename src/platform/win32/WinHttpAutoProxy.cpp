/*
 * Asks WinHTTP which proxy the user's automatic settings give for one URL. The settings are read
 * first and decide whether a session is opened at all; detection and script address then go into
 * one options record, and a named proxy in the answer is cut down to the first of its list.
 * Failures on the way end in nullopt, on which WinInetProxySource reads the global setting
 * instead.
 */
#include "platform/win32/WinHttpAutoProxy.h"

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <type_traits>

#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

// A script that is found but does not answer must not hold the check for long.
constexpr int kScriptTimeoutMs = 10000;

// Owns a string that WinHTTP allocated and its caller must free. A copy would free the same string
// twice, so keep each one where it is built.
struct GlobalText {
  ~GlobalText() {
    if (text != nullptr) ::GlobalFree(text);
  }
  LPWSTR text = nullptr;
};

struct SessionClose {
  void operator()(HINTERNET session) const noexcept { ::WinHttpCloseHandle(session); }
};
using Session = std::unique_ptr<std::remove_pointer_t<HINTERNET>, SessionClose>;

}  // namespace

std::string FirstProxyOfList(const std::string& list) {
  const auto start = list.find_first_not_of(" \t;");
  if (start == std::string::npos) return {};
  // " a:1;b:2" has start 1 and end 4, which gives "a:1"; a lone entry has no end and runs to the
  // end of the list.
  const auto end = list.find_first_of(" \t;", start);
  return list.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::optional<InternetProxyInfo> AutomaticProxyFor(const std::string& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&settings)) return std::nullopt;
  const GlobalText configUrl{settings.lpszAutoConfigUrl};
  // The manual fields are not used here, but the same call allocated them, so they are held just
  // to be freed.
  const GlobalText manualProxy{settings.lpszProxy};
  const GlobalText manualBypass{settings.lpszProxyBypass};
  const bool hasScript = settings.lpszAutoConfigUrl != nullptr && settings.lpszAutoConfigUrl[0] != L'\0';
  if (!settings.fAutoDetect && !hasScript) return std::nullopt;

  const Session session(::WinHttpOpen(L"Tarnwell Updater", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return std::nullopt;
  ::WinHttpSetTimeouts(session.get(), kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs);

  WINHTTP_AUTOPROXY_OPTIONS options{};
  // Both set: detection first, then the script's address, as the system does.
  if (settings.fAutoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (hasScript) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = settings.lpszAutoConfigUrl;
  }
  const std::wstring target = WideFromText(url);
  WINHTTP_PROXY_INFO answer{};
  BOOL found = ::WinHttpGetProxyForUrl(session.get(), target.c_str(), &options, &answer);
  // A server of the script that asks who the user is gets the signed-in user.
  if (!found && ::GetLastError() == ERROR_WINHTTP_LOGIN_FAILURE) {
    options.fAutoLogonIfChallenged = TRUE;
    found = ::WinHttpGetProxyForUrl(session.get(), target.c_str(), &options, &answer);
  }
  // Taken over only after the possible second call, which fills answer again.
  const GlobalText proxy{answer.lpszProxy};
  const GlobalText bypass{answer.lpszProxyBypass};
  if (!found) return std::nullopt;

  InternetProxyInfo info;
  // Any other answer leaves info as constructed and still returns it, so a direct connection is
  // not mistaken for a missing configuration.
  if (answer.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && answer.lpszProxy != nullptr) {
    info.dwAccessType = INTERNET_OPEN_TYPE_PROXY;
    info.lpszProxy = FirstProxyOfList(TextFromWide(answer.lpszProxy));
  }
  return info;
}

}  // namespace tarnwell
