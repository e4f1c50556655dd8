#pragma once

#include <string_view>
#include <vector>

#include "crashhandler/mail/MailRoute.h"

namespace tarnwell::test {

// A mail route that counts its calls, keeps what it was given when asked
// to, and fails or takes the mail as told.
class RecordingMailRoute : public MailRoute {
 public:
  explicit RecordingMailRoute(bool succeeds, std::vector<MailMessage>* sent = nullptr)
      : succeeds_(succeeds), sent_(sent) {}
  std::string_view Name() const override { return "recording"; }
  bool Send(const MailMessage& message, const StageReport& report) override {
    ++calls;
    report(SendStage::Connecting);
    if (sent_ != nullptr) sent_->push_back(message);
    return succeeds_;
  }
  int calls = 0;

 private:
  bool succeeds_;
  std::vector<MailMessage>* sent_;
};

}  // namespace tarnwell::test
