#pragma once

#include <filesystem>
#include <vector>

#include "crashhandler/win32/AssistantFormWindow.h"
#include "crashhandler/win32/ScreenImage.h"

namespace tarnwell {

// "Screenshot Configuration": "Attach a screenshot to the bug report"
// (checked), the screenshot framed and clickable (a button, so that the
// keyboard reaches it too), and "(click to edit image)". A click opens a copy
// of the image with the system's "edit" verb for PNG files (the image
// editor); every 250 ms the form looks whether the copy was saved since, and
// takes the saved image back. Skip is disabled, Continue has the focus.
class ScrShotFormWindow : public AssistantFormWindow {
 public:
  ScrShotFormWindow(std::string_view assistantTitle, ScreenImage screenshot);
  ~ScrShotFormWindow() override;

  bool Attach() const noexcept { return attach_ && !image_.Empty(); }
  // The screenshot with the user's edits.
  const ScreenImage& Image() const noexcept { return image_; }

 private:
  static constexpr int kAttachId = kFirstItemId;
  static constexpr int kPictureId = kFirstItemId + 1;
  static constexpr UINT_PTR kTimerId = 1;

  int AddItems(const win32form::FormMetrics& metrics, int left, int top, int width) override;
  int ItemsWidth(const win32form::FormMetrics& metrics) const override;
  void DescribeItems() override;
  HWND FirstFocus() const override;
  void ItemCommand(int id, int code) override;
  bool OtherMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  void Accepted() override;
  void Closing() override;
  SIZE ShownSize(const win32form::FormMetrics& metrics) const;
  void EditImage();
  void TakeBackEdits();
  void Draw(const DRAWITEMSTRUCT& item) const;

  ScreenImage image_;
  bool attach_ = false;
  HWND attachCheck_ = nullptr;
  HWND picture_ = nullptr;
  std::filesystem::path editFolder_;
  std::filesystem::path editFile_;
  FILETIME editedAt_{};
  unsigned long long editedSize_ = 0;
};

}  // namespace tarnwell
