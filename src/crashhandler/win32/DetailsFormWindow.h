#pragma once

#include <string>

#include "crashhandler/win32/AssistantFormWindow.h"

namespace tarnwell {

// "Error Details": the nine-line memo "Situation during which the error
// occurred:", required (Continue stays disabled while it is blank); Skip is
// enabled. Enter starts a new line in the memo; Tab leaves it.
class DetailsFormWindow : public AssistantFormWindow {
 public:
  explicit DetailsFormWindow(std::string_view assistantTitle);

  // What was entered, after Continue, its lines ending in "\n".
  const std::string& Entered() const noexcept { return entered_; }

 private:
  static constexpr int kMemoId = kFirstItemId;

  int AddItems(const win32form::FormMetrics& metrics, int left, int top, int width) override;
  HWND FirstFocus() const override { return memo_; }
  bool ContinueAllowed() const override;
  void ItemCommand(int id, int code) override;
  void Accepted() override;

  HWND memo_ = nullptr;
  std::string entered_;
};

}  // namespace tarnwell
