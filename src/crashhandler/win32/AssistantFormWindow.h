#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "crashhandler/win32/FormLayout.h"

namespace tarnwell {

// One form of an assistant as a native dialog box: titled with the
// assistant's title, the form's heading in bold, the form's own items, and
// "Continue" (the default button), "Skip" and "Cancel". Esc and the close box
// cancel, like "Cancel". Enter presses "Continue" only while it is enabled.
class AssistantFormWindow {
 public:
  enum class Result { Continue, Skip, Cancel };
  static constexpr int kContinueId = IDOK;
  static constexpr int kSkipId = 100;
  static constexpr int kCancelId = IDCANCEL;
  // Ids of the forms' own items start here.
  static constexpr int kFirstItemId = 200;

  AssistantFormWindow(std::string_view assistantTitle, std::string_view heading, bool skipEnabled);
  virtual ~AssistantFormWindow() = default;
  AssistantFormWindow(const AssistantFormWindow&) = delete;
  AssistantFormWindow& operator=(const AssistantFormWindow&) = delete;

  // Shows the form modal over owner until one of the three buttons ends it.
  Result Run(HWND owner);

 protected:
  // Makes the form's items below the heading, at left and top, width wide;
  // returns the bottom of the last one. The items are made in Tab order.
  virtual int AddItems(const win32form::FormMetrics& metrics, int left, int top, int width) = 0;
  // How wide the items need to be, at least; the form's default otherwise.
  virtual int ItemsWidth(const win32form::FormMetrics& metrics) const;
  // Where the focus starts.
  virtual HWND FirstFocus() const = 0;
  // What a screen reader is told of the items that are no standard control.
  virtual void DescribeItems() {}
  // Whether Continue may be pressed with what the items hold now.
  virtual bool ContinueAllowed() const { return true; }
  // A notification from one of the form's own items.
  virtual void ItemCommand(int /*id*/, int /*code*/) {}
  // Any other message; true when handled, with result set.
  virtual bool OtherMessage(UINT /*message*/, WPARAM, LPARAM, INT_PTR& /*result*/) { return false; }
  // When the user presses Continue, before the form closes.
  virtual void Accepted() {}
  // Before the window goes, whichever button ended it.
  virtual void Closing() {}

  HWND Window() const noexcept { return window_; }
  // Enables or disables Continue as ContinueAllowed says.
  void RefreshContinue();
  // A control of the form's in its font.
  HWND Add(const win32form::FormMetrics& metrics, const wchar_t* windowClass, std::string_view text, DWORD style,
           int left, int top, int width, int height, int id, bool bold = false);

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Build();
  void Finish(Result result);

  std::string title_;
  std::string heading_;
  bool skipEnabled_;
  HWND window_ = nullptr;
  HWND continue_ = nullptr;
  Result result_ = Result::Cancel;
  std::unique_ptr<win32form::FormMetrics> metrics_;  // while the window lives
};

}  // namespace tarnwell
