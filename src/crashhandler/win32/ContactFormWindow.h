#pragma once

#include "crashhandler/mail/ContactMemory.h"
#include "crashhandler/win32/AssistantFormWindow.h"

namespace tarnwell {

// "Contact Information": "Your Name:" (optional), "Your Email Address:"
// (required; Continue stays disabled until it is an address, checked as it
// is typed) and "Remember", filled in from what was remembered. Continue
// remembers the two when "Remember" is checked and forgets them when not.
// Skip is disabled.
class ContactFormWindow : public AssistantFormWindow {
 public:
  ContactFormWindow(std::string_view assistantTitle, const ContactMemory& memory);

  // What was entered, after Continue.
  const Contact& Entered() const noexcept { return entered_; }

 private:
  static constexpr int kNameId = kFirstItemId;
  static constexpr int kEmailId = kFirstItemId + 1;
  static constexpr int kRememberId = kFirstItemId + 2;

  int AddItems(const win32form::FormMetrics& metrics, int left, int top, int width) override;
  HWND FirstFocus() const override;
  bool ContinueAllowed() const override;
  void ItemCommand(int id, int code) override;
  void Accepted() override;
  Contact Typed() const;

  const ContactMemory& memory_;
  HWND name_ = nullptr;
  HWND email_ = nullptr;
  HWND remember_ = nullptr;
  Contact entered_;
};

}  // namespace tarnwell
