#include "crashhandler/win32/DetailsFormWindow.h"

#include "crash/common/CrashSettings.h"
#include "crashhandler/win32/WindowText.h"
#include "utils/AsciiText.h"

namespace tarnwell {

namespace df = crashsettings::DetailsForm;

DetailsFormWindow::DetailsFormWindow(std::string_view assistantTitle)
    : AssistantFormWindow(assistantTitle, df::Header, df::SkipBtnEnabled) {}

int DetailsFormWindow::AddItems(const win32form::FormMetrics& m, int left, int top, int width) {
  Add(m, L"STATIC", df::Label1, SS_LEFT | SS_NOPREFIX, left, top, width, m.Y(8), -1);
  top += m.Y(8) + m.Y(3);
  // Nine lines of the font, inside the edit's border and margins.
  const int height = df::DetailsMemoLines * m.LineHeight() + 2 * ::GetSystemMetricsForDpi(SM_CYEDGE, m.Dpi()) + m.Y(2);
  memo_ = Add(m, L"EDIT", "",
              WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL, left, top, width,
              height, kMemoId);
  return top + height;
}

bool DetailsFormWindow::ContinueAllowed() const { return !TrimBlanks(WindowTextOf(memo_)).empty(); }

void DetailsFormWindow::ItemCommand(int id, int code) {
  if (id == kMemoId && code == EN_CHANGE) RefreshContinue();
}

void DetailsFormWindow::Accepted() { entered_ = WindowTextOf(memo_); }

}  // namespace tarnwell
