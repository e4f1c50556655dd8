// The link of the last mail route, which both platforms open.

#include <gtest/gtest.h>

#include <string>

#include "crashhandler/mail/MailtoLink.h"

namespace tarnwell {
namespace {

MailMessage Message() {
  MailMessage message;
  message.to = "support@dolvin.example";
  message.subject = "Bug Report: tarnwell-updater";
  return message;
}

TEST(MailtoLink, LinkCarriesSubjectAndTheBodyCutToWhatMailProgramsTake) {
  MailMessage message = Message();
  message.body = std::string(kMailtoBodyLimit - 1, 'a') + "\xc3\xa9" + "tail";
  const std::string link = MailtoLink(message);
  EXPECT_TRUE(link.starts_with("mailto:support%40dolvin.example?subject=Bug%20Report%3A%20tarnwell-updater&body="));
  // The two-byte character would straddle the limit: it goes whole.
  EXPECT_TRUE(link.ends_with("&body=" + std::string(kMailtoBodyLimit - 1, 'a')));
}

TEST(MailtoLink, TheLinkCarriesTheReportsHeaderLinesOnly) {
  MailMessage message = Message();
  message.body = "exception class    : EIdHTTPProtocolException\ncount              : 1\n-- call stacks\n  0x401000 frame\n";
  const std::string link = MailtoLink(message);
  EXPECT_TRUE(link.ends_with("&body=exception%20class%20%20%20%20%3A%20EIdHTTPProtocolException%0Acount%20%20%20%20%20%20%20"
                             "%20%20%20%20%20%20%20%3A%201%0A"))
      << link;
}

}  // namespace
}  // namespace tarnwell
