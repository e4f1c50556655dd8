#include <gtest/gtest.h>

#include "dmApplication/DialogDesigns.h"

namespace tarnwell::test {
namespace {

TEST(DownloadsPage, IsOnTheServicesSchemeHostAndPortWithoutItsCredentials) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://update.dolvin.example/downloads/getfile.aspx?md5=", "http://update.dolvin.example/fw_downloads.aspx"},
      {"https://127.0.0.1:8443/downloads/getfile.aspx?md5=", "https://127.0.0.1:8443/fw_downloads.aspx"},
      {"http://joe:secret@host:81/downloads/getfile.aspx?md5=", "http://host:81/fw_downloads.aspx"},
      {"http://a@b@host/downloads/getfile.aspx?md5=", "http://host/fw_downloads.aspx"},
  };
  for (const auto& [service, page] : cases) {
    SCOPED_TRACE(service);
    EXPECT_EQ(DownloadsPageUrl(service), page);
  }
}

}  // namespace
}  // namespace tarnwell::test
