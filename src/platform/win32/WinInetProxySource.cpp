#include "platform/win32/WinInetProxySource.h"

#include <windows.h>
#include <wininet.h>

#include <cstring>
#include <vector>

#include "platform/win32/WinHttpAutoProxy.h"

namespace tarnwell {

namespace {
// A setting that needs more is counted as no proxy.
constexpr DWORD kBufferSize = 4096;
}  // namespace

bool WinInetProxySource::Query(InternetProxyInfo& info) const {
  if (auto automatic = AutomaticProxyFor(url_)) {
    info = std::move(*automatic);
    return true;
  }
  // The record's texts point into the buffer; they are copied out before it goes.
  std::vector<unsigned char> buffer(kBufferSize);
  DWORD length = kBufferSize;
  if (!::InternetQueryOptionA(nullptr, INTERNET_OPTION_PROXY, buffer.data(), &length)) return false;
  INTERNET_PROXY_INFO record{};
  if (length < sizeof record) return false;
  std::memcpy(&record, buffer.data(), sizeof record);
  info.dwAccessType = record.dwAccessType;
  info.lpszProxy = record.lpszProxy != nullptr ? reinterpret_cast<const char*>(record.lpszProxy) : "";
  return true;
}

}  // namespace tarnwell
