/*
 * Builds the full error box and sets up the smaller message and waiting boxes. Continue, Restart
 * and Close go through End, which stores the choice and closes the box. Save and Mail hand over to
 * ReportActions while the box stays open; afterwards the report view is loaded again from Report()
 * and the focus goes back to where it began. The configuration decides which buttons exist, so a
 * button pointer may be null.
 */
#include "crashhandler/desktop/ErrorBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "crash/common/CrashSettings.h"
#include "crashhandler/desktop/ReportActions.h"

namespace tarnwell {

namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

constexpr QSize kReportViewSize(760, 360);
// What a window manager's frame may add around the box.
constexpr int kFrameAllowance = 16;

// Lays the buttons out in rows, as many to a row as fit in width, so that the
// box never grows wider than a small screen.
void AddButtonRows(QVBoxLayout* layout, const QList<QPushButton*>& buttons, int width) {
  QHBoxLayout* row = nullptr;
  int used = 0;
  for (QPushButton* button : buttons) {
    const int wanted = button->sizeHint().width();
    // With a width of 300, a spacing of 6 and buttons 100 wide, two take 206; a third would need
    // 312 and starts a new row. A button wider than the whole width still gets a row of its own.
    if (row == nullptr || used + row->spacing() + wanted > width) {
      row = new QHBoxLayout;
      // Added before spacing() is asked for: a row without a spacing of its own takes it from its
      // parent layout.
      layout->addLayout(row);
      used = 0;
    } else {
      used += row->spacing();
    }
    row->addWidget(button);
    used += wanted;
  }
}

}  // namespace

ErrorBox::ErrorBox(const QString& title, const QString& message, const QString& report, ReportActions* actions,
                   QWidget* parent)
    : QDialog(parent), actions_(actions) {
  namespace cs = crashsettings;
  setObjectName(QStringLiteral("errorBox"));
  setWindowTitle(title);
  // What a screen reader says when the box opens.
  setAccessibleDescription(message);
  auto* layout = new QVBoxLayout(this);
  const QRect room = screen()->availableGeometry();

  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  top->addWidget(icon);
  auto* text = new QLabel(message, this);
  text->setObjectName(QStringLiteral("message"));
  // The message may hold the update service's text, which must not render as HTML.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  top->addWidget(text, 1);
  layout->addLayout(top);

  QList<QPushButton*> buttons;
  // Buttons appear in the order of these calls. A hidden one is never created and so takes no room
  // in the rows.
  const auto addButton = [&](bool visible, std::string_view caption, const char* name) -> QPushButton* {
    if (!visible) return nullptr;
    auto* button = new QPushButton(Q(caption), this);
    button->setObjectName(QLatin1String(name));
    buttons.append(button);
    return button;
  };
  QPushButton* send = addButton(cs::SendBtnVis, cs::SendBtnTxt, "mailButton");
  QPushButton* save = addButton(cs::SaveBtnVis, cs::SaveBtnTxt, "saveButton");
  QPushButton* show = addButton(cs::ShowBtnVis, cs::ShowBtnTxt, "showButton");
  QPushButton* cont = addButton(cs::ContinueBtnVis, cs::ContinueBtnTxt, "continueButton");
  QPushButton* restart = addButton(cs::RestartBtnVis, cs::RestartBtnTxt, "restartButton");
  QPushButton* close = addButton(cs::CloseBtnVis, cs::CloseBtnTxt, "closeButton");
  const QMargins margins = layout->contentsMargins();
  // The width left for content on the screen once the layout's margins and the window frame are
  // taken off.
  const int rowWidth = room.width() - margins.left() - margins.right() - kFrameAllowance;
  AddButtonRows(layout, buttons, rowWidth);

  reportView_ = new QPlainTextEdit(report, this);
  reportView_->setObjectName(QStringLiteral("reportView"));
  reportView_->setAccessibleName(QStringLiteral("Bug Report"));
  reportView_->setReadOnly(true);
  reportView_->setLineWrapMode(QPlainTextEdit::NoWrap);
  reportView_->setFont(QFont(QStringLiteral("monospace")));
  // The preferred size is capped for small screens: with 600 pixels of usable height the view asks
  // for 300, not 360.
  reportView_->setMinimumSize(std::min(kReportViewSize.width(), rowWidth),
                              std::min(kReportViewSize.height(), room.height() / 2));
  reportView_->setVisible(cs::AutoShowBugRep);
  layout->addWidget(reportView_, 1);
  // Holds the box at the size its visible content needs, so it opens small while the report is
  // hidden and the user cannot stretch it. ShowReport lifts this.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  if (send) connect(send, &QPushButton::clicked, this, &ErrorBox::MailReport);
  if (save) connect(save, &QPushButton::clicked, this, &ErrorBox::SaveReport);
  if (show) connect(show, &QPushButton::clicked, this, &ErrorBox::ShowReport);
  if (cont) connect(cont, &QPushButton::clicked, this, [this] { End(UserChoice::Continue); });
  if (restart) connect(restart, &QPushButton::clicked, this, [this] { End(UserChoice::Restart); });
  if (close) connect(close, &QPushButton::clicked, this, [this] { End(UserChoice::Close); });

  // The code below focuses Continue by name, not by the setting's value, so a changed setting must
  // stop the build here.
  static_assert(cs::FocusedBtn == 4, "the focused button is Continue Application");
  if (cont) {
    cont->setDefault(true);
    cont->setFocus();
  }
  // Null when Continue is not shown; RestoreFocus then does nothing.
  focused_ = cont;
}

void ErrorBox::ShowReport() {
  reportView_->setVisible(true);
  // The fixed size would keep the user from resizing the box to read a long report.
  QDialog::layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
  // The box grows where it stands; it must not grow off its screen.
  adjustSize();
  const QRect room = screen()->availableGeometry();
  QRect frame = frameGeometry();
  // Right and bottom come first, left and top last, so that a frame larger than the screen keeps
  // its top left corner in view. On a screen spanning 0 to 799, a frame 900 wide at 100 ends at
  // 999; moving its right edge to 799 puts the left at -100, and the later step brings it to 0.
  frame.moveRight(std::min(frame.right(), room.right()));
  frame.moveBottom(std::min(frame.bottom(), room.bottom()));
  frame.moveLeft(std::max(frame.left(), room.left()));
  frame.moveTop(std::max(frame.top(), room.top()));
  // For a window, move takes the position of the frame, not of the area inside it.
  move(frame.topLeft());
}

// Back from an assistant, the box is as it opened: FocusedBtn has the focus.
void ErrorBox::RestoreFocus() {
  if (focused_ != nullptr) focused_->setFocus();
}

void ErrorBox::End(UserChoice choice) {
  choice_ = choice;
  accept();
}

void ErrorBox::SaveReport() {
  if (actions_ == nullptr) return;
  actions_->Save(this);
  // Loaded again whatever Save returned, so the view shows the report that the actions now hold.
  reportView_->setPlainText(QString::fromStdString(actions_->Report()));
  RestoreFocus();
}

// The picture of the box is kept only while no screenshot is held, so pressing Mail a second time
// does not replace the first one.
void ErrorBox::MailReport() {
  if (actions_ == nullptr) return;
  // The failing program showed no window: the box stands for it, as the
  // reporter's box belongs to the program.
  actions_->SetScreenshotIfNone(grab().toImage());
  actions_->Mail(this);
  reportView_->setPlainText(QString::fromStdString(actions_->Report()));
  RestoreFocus();
}

void PrepareSimpleBox(QMessageBox& box, const QString& title, const QString& message) {
  box.setObjectName(QStringLiteral("simpleBox"));
  box.setIcon(QMessageBox::Critical);
  box.setWindowTitle(title);
  box.setTextFormat(Qt::PlainText);
  box.setText(message);
  box.addButton(Q(crashsettings::OkBtnTxt), QMessageBox::AcceptRole);
}

void PrepareFailureBox(QMessageBox& box, const QString& title, const QString& message) {
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle(title);
  // By default a message box guesses the format, and text that looks like markup would be
  // rendered.
  box.setTextFormat(Qt::PlainText);
  box.setText(message);
  box.setStandardButtons(QMessageBox::Ok);
}

PleaseWaitBox::PleaseWaitBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("pleaseWaitBox"));
  setWindowTitle(Q(crashsettings::PlWaitBoxTitle));
  // Together with the empty reject this leaves the user no way to dismiss the box; the code that
  // shows it must take it down itself, for instance with hide.
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  setAccessibleDescription(Q(crashsettings::PlWaitBoxText));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q(crashsettings::PlWaitBoxText), this));
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace tarnwell
