#pragma once

#include <memory>

#include "platform/HttpClient.h"
#include "platform/http/HttpTimeLimits.h"

namespace tarnwell {

// Makes CurlHttpClient instances with the given time limits.
class CurlHttpClientFactory : public HttpClientFactory {
 public:
  explicit CurlHttpClientFactory(HttpTimeLimits limits = {}) : limits_(limits) {}
  std::unique_ptr<HttpClient> Create() override;

 private:
  HttpTimeLimits limits_;
};

}  // namespace tarnwell
