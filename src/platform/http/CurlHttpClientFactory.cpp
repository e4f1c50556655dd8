#include "platform/http/CurlHttpClientFactory.h"

#include "platform/http/CurlHttpClient.h"

namespace tarnwell {

std::unique_ptr<HttpClient> CurlHttpClientFactory::Create() { return std::make_unique<CurlHttpClient>(limits_); }

}  // namespace tarnwell
