/*
 * Shows a screenshot in a form and lets the user change it in an outside program. AddItems lays
 * out the controls, and Draw paints image_ when the owner-drawn picture button asks for it. A
 * click writes image_ to a copy in a folder of its own, notes that copy's time and size, opens it
 * and starts a timer. Each tick, and Accepted once more at the end, compares the copy with the
 * noted stamp and moves a changed picture into image_. The destructor then removes the folder with
 * the copy.
 */
#include "crashhandler/win32/ScrShotFormWindow.h"

#include <shellapi.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/PrivateFileWin32.h"
#include "platform/win32/ScreenReaderFacts.h"
#include "platform/win32/WideText.h"
#include "utils/PathText.h"

namespace tarnwell {

namespace sf = crashsettings::ScrShotForm;

namespace {

// The largest the picture is shown, at 96 DPI; a larger screenshot is shown smaller.
constexpr int kShownWidth = 480;
constexpr int kShownHeight = 360;

// Reads the last write time and the size, which together tell a saved copy from an untouched one.
// On failure, as when the file is gone, both outputs stay as they were.
bool Stamp(const std::filesystem::path& file, FILETIME& written, unsigned long long& size) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return false;
  written = data.ftLastWriteTime;
  size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

// A folder of this run's own below the user's temporary folder.
std::filesystem::path NewEditFolder() {
  wchar_t temporary[MAX_PATH + 1] = {};
  if (::GetTempPathW(MAX_PATH + 1, temporary) == 0) return {};
  // CreateDirectoryW fails on a name already taken, so a folder returned here was made by this
  // call and the destructor may delete it whole. The attempt number shifts the name: after a taken
  // tarnwell-screenshot-4120-5000 the next try ends in 5001 or higher.
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder =
        std::filesystem::path(temporary) / (L"tarnwell-screenshot-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                            std::to_wstring(::GetTickCount64() + attempt));
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    // Another name helps only against a collision; other errors, such as a missing parent folder,
    // would come back each time.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

}  // namespace

ScrShotFormWindow::ScrShotFormWindow(std::string_view assistantTitle, ScreenImage screenshot)
    : AssistantFormWindow(assistantTitle, sf::Header, sf::SkipBtnEnabled), image_(std::move(screenshot)) {}

ScrShotFormWindow::~ScrShotFormWindow() {
  // An editor may still hold the copy: then it stays, in the user's temporary folder.
  if (!editFolder_.empty()) {
    // With an error code, remove_all reports a file still in use instead of throwing, which must
    // not happen in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(editFolder_, ignored);
  }
}

// Takes the tighter of the two limits and never enlarges. At 96 DPI a 1920 x 1080 screenshot gives
// the ratios 0.25 and 0.33, so it is shown at 480 x 270. Without an image the full box is kept.
SIZE ScrShotFormWindow::ShownSize(const win32form::FormMetrics& m) const {
  const int most = m.Scaled(kShownWidth);
  const int mostHigh = m.Scaled(kShownHeight);
  if (image_.Empty()) return SIZE{most, mostHigh};
  const double scale = std::min({1.0, static_cast<double>(most) / image_.width,
                                 static_cast<double>(mostHigh) / image_.height});
  // A very flat image would be cut down to nothing: 4800 x 5 at scale 0.1 has a height of 0.5,
  // which becomes 0 and is raised to 1.
  return SIZE{std::max(1, static_cast<int>(image_.width * scale)), std::max(1, static_cast<int>(image_.height * scale))};
}

int ScrShotFormWindow::ItemsWidth(const win32form::FormMetrics& m) const {
  return std::max(AssistantFormWindow::ItemsWidth(m), static_cast<int>(ShownSize(m).cx) + 2);
}

int ScrShotFormWindow::AddItems(const win32form::FormMetrics& m, int left, int top, int width) {
  attachCheck_ =
      Add(m, L"BUTTON", sf::AttachCheck, WS_TABSTOP | BS_AUTOCHECKBOX, left, top, width, m.Y(10), kAttachId);
  ::SendMessageW(attachCheck_, BM_SETCHECK, sf::AttachCheckChecked ? BST_CHECKED : BST_UNCHECKED, 0);
  top += m.Y(10) + m.Y(7);
  // The frame is drawn inside the button, one pixel each side.
  const SIZE shown = ShownSize(m);
  // Being owner-drawn, the button makes Windows send WM_DRAWITEM to the form, where OtherMessage
  // hands it to Draw. The two extra pixels leave an inside of exactly ShownSize.
  picture_ = Add(m, L"BUTTON", "", WS_TABSTOP | BS_OWNERDRAW, left + (width - shown.cx - 2) / 2, top, shown.cx + 2,
                 shown.cy + 2, kPictureId);
  top += shown.cy + 2 + m.Y(4);
  Add(m, L"STATIC", sf::Label1, SS_CENTER | SS_NOPREFIX, left, top, width, m.Y(8), -1);
  return top + m.Y(8);
}

void ScrShotFormWindow::DescribeItems() {
  // The picture is drawn by the form: a button to a reader, which edits it.
  ScreenReaderFacts facts = readerfacts::PushButton();
  // The button was created with an empty text, so a reader would find no name on it by itself.
  facts.Name = [](HWND) { return std::wstring(L"Screenshot"); };
  facts.Description = [](HWND) { return WideFromText(std::string(sf::Label1)); };
  DescribeToScreenReaders(picture_, std::move(facts));
}

HWND ScrShotFormWindow::FirstFocus() const { return ::GetDlgItem(Window(), kContinueId); }

void ScrShotFormWindow::ItemCommand(int id, int code) {
  if (id == kPictureId && code == BN_CLICKED) EditImage();
}

bool ScrShotFormWindow::OtherMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
  switch (message) {
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item.CtlID != kPictureId) return false;
      Draw(item);
      result = TRUE;
      return true;
    }
    case WM_TIMER:
      if (wParam != kTimerId) return false;
      TakeBackEdits();
      result = TRUE;
      return true;
    // wParam is the window under the pointer. A dialog answers this message through
    // DWLP_MSGRESULT; without that TRUE, default handling would go on and put the usual cursor
    // back.
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) != picture_) return false;
      ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
      ::SetWindowLongPtrW(Window(), DWLP_MSGRESULT, TRUE);
      result = TRUE;
      return true;
    default:
      return false;
  }
}

void ScrShotFormWindow::Draw(const DRAWITEMSTRUCT& item) const {
  const RECT whole = item.rcItem;
  ::FillRect(item.hDC, &whole, ::GetSysColorBrush(COLOR_BTNFACE));
  ::FrameRect(item.hDC, &whole, ::GetSysColorBrush(COLOR_WINDOWFRAME));
  RECT inside = whole;
  ::InflateRect(&inside, -1, -1);
  if (!image_.Empty()) {
    const BITMAPINFO info = TopDownInfo(image_.width, image_.height);
    // Fitted into the frame, keeping its shape (an edit may have changed it).
    const int room = inside.right - inside.left;
    const int roomHigh = inside.bottom - inside.top;
    // Unlike ShownSize this may enlarge, because the frame keeps its first size. In an inside of
    // 480 x 270, a picture cropped to 200 x 200 gets the scale 1.35, is drawn at 270 x 270 and has
    // 105 pixels free on either side.
    const double scale = std::min(static_cast<double>(room) / image_.width, static_cast<double>(roomHigh) / image_.height);
    const int width = std::max(1, static_cast<int>(image_.width * scale));
    const int height = std::max(1, static_cast<int>(image_.height * scale));
    ::SetStretchBltMode(item.hDC, HALFTONE);
    ::SetBrushOrgEx(item.hDC, 0, 0, nullptr);
    ::StretchDIBits(item.hDC, inside.left + (room - width) / 2, inside.top + (roomHigh - height) / 2, width, height, 0,
                    0, image_.width, image_.height, image_.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  }
  if ((item.itemState & ODS_FOCUS) != 0) ::DrawFocusRect(item.hDC, &inside);
}

// Each click writes the present image_ over the copy, with the edits taken back so far. If a step
// fails, the click ends without a message and image_ is unchanged.
void ScrShotFormWindow::EditImage() {
  if (image_.Empty()) return;
  if (editFolder_.empty()) editFolder_ = NewEditFolder();
  if (editFolder_.empty()) return;
  editFile_ = editFolder_ / PathFromText(std::string(crashsettings::ScrShotSendAs));
  const std::vector<unsigned char> png = EightBitPng(image_);
  if (png.empty() || privatefile::Replace(editFile_, std::string(png.begin(), png.end()))) return;
  // Stamped after the form's own write and before the editor starts, so that this write does not
  // count as an edit.
  if (!Stamp(editFile_, editedAt_, editedSize_)) return;
  for (const wchar_t* verb : {L"edit", static_cast<const wchar_t*>(nullptr)}) {
    // The default verb where no editor is registered for PNG files.
    SHELLEXECUTEINFOW launch{};
    launch.cbSize = sizeof launch;
    // The shell shows no error box and finishes the launch before returning, so a failed "edit" is
    // known here and the loop can try the next verb.
    launch.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    launch.hwnd = Window();
    launch.lpVerb = verb;
    launch.lpFile = editFile_.c_str();
    launch.nShow = SW_SHOWNORMAL;
    // A timer set again with the same window and id replaces the old one, so repeated clicks leave
    // a single timer.
    if (::ShellExecuteExW(&launch)) {
      ::SetTimer(Window(), kTimerId, sf::TimerIntervalMs, nullptr);
      return;
    }
  }
}

void ScrShotFormWindow::TakeBackEdits() {
  FILETIME written{};
  unsigned long long size = 0;
  if (!Stamp(editFile_, written, size) || (::CompareFileTime(&written, &editedAt_) == 0 && size == editedSize_)) return;
  // An editor may still be writing; the next tick sees the finished file.
  std::optional<ScreenImage> edited = ReadImageFile(editFile_);
  // The old stamp stays, so the copy still counts as changed and is tried again.
  if (!edited) return;
  // This stamp was read before the picture. A save that lands in between gives the file a new time
  // or size, and the next look picks it up.
  editedAt_ = written;
  editedSize_ = size;
  image_ = std::move(*edited);
  ::InvalidateRect(picture_, nullptr, TRUE);
}

void ScrShotFormWindow::Accepted() {
  // A save made just before Continue still counts.
  if (!editFile_.empty()) TakeBackEdits();
  attach_ = ::SendMessageW(attachCheck_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void ScrShotFormWindow::Closing() { ::KillTimer(Window(), kTimerId); }

}  // namespace tarnwell
