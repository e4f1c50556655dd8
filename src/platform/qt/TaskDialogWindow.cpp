/*
 * Turns task dialog settings into a window and reports what the user does with it. The constructor
 * stacks the main area, the button bar and the footer, building optional parts only where the
 * settings ask for them; the later setters skip a part that was not built. Button clicks, Esc and
 * the close box go to listener_, and none of them closes the window here: the owner decides and
 * hides it. While listener_ is null, these events are dropped.
 */
#include "platform/qt/TaskDialogWindow.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCommandLinkButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt/TaskDialogControls.h"

namespace tarnwell {

namespace {

constexpr int kMainIconSize = 32;
constexpr int kMargin = 12;
const QColor kInstructionColor(0, 51, 153);

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// Every icon but Confirmation gets the information picture, so callers must rule out None before
// asking.
QStyle::StandardPixmap PixmapFor(TaskDialogIcon icon) {
  return icon == TaskDialogIcon::Confirmation ? QStyle::SP_MessageBoxQuestion : QStyle::SP_MessageBoxInformation;
}

QLabel* MakeIconLabel(QWidget* parent, QStyle* style, TaskDialogIcon icon, int size, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setPixmap(style->standardIcon(PixmapFor(icon)).pixmap(size, size));
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QLabel* MakeTextLabel(QWidget* parent, const QString& text, Qt::TextFormat format, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(format);
  label->setText(text);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TaskDialogWindow::TaskDialogWindow(const TaskDialogSettings& settings, TaskDialogWindowListener& listener)
    : listener_(&listener) {
  setObjectName("taskDialog");
  setWindowTitle(ToQt(settings.Title));
  setAccessibleDescription(ToQt(settings.Content));  // what a screen reader says as the window opens
  if (settings.MainIcon != TaskDialogIcon::None) setWindowIcon(style()->standardIcon(PixmapFor(settings.MainIcon)));

  // CustomizeWindowHint turns off the default title bar buttons, so the close and minimize buttons
  // appear only where the settings add them below.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  if (settings.AllowCancel) flags |= Qt::WindowCloseButtonHint;
  if (settings.AllowMinimize) flags |= Qt::WindowMinimizeButtonHint;
  if (settings.TopMost) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  setModal(settings.Modal);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  // Keeps the window at the size its layout asks for: it grows and shrinks with the expando text,
  // and the user cannot resize it.
  root->setSizeConstraint(QLayout::SetFixedSize);
  root->addWidget(BuildMainArea(settings));
  QWidget* buttonBar = BuildButtonBar(settings);
  root->addWidget(buttonBar);
  // A bar without buttons would show as an empty strip. The expander counts as a button here,
  // while command links do not, as they sit in the main area.
  buttonBar->setVisible(!buttonBar->findChildren<QAbstractButton*>().isEmpty());
  if (!settings.Footer.empty()) root->addWidget(BuildFooter(settings));
  // Starts collapsed: hides the expando text and brings the expander's caption and arrow in line
  // with it.
  SetExpanded(false);

  // As the system's task dialog: the default button has the focus, else the
  // first. Set once the layouts stand: moving a widget into one drops its focus.
  QPushButton* focus = nullptr;
  // The first button found is kept until a default one turns up, which ends the search. Of OK,
  // Cancel and Close with Cancel as default, Cancel gets the focus; with no default it is OK.
  // Command links take part, being push buttons too.
  for (QPushButton* button : findChildren<QPushButton*>()) {
    if (focus == nullptr || button->isDefault()) focus = button;
    if (button->isDefault()) break;
  }
  if (focus != nullptr) focus->setFocus(Qt::OtherFocusReason);
}

QWidget* TaskDialogWindow::BuildMainArea(const TaskDialogSettings& settings) {
  auto* area = new QWidget(this);
  area->setObjectName("header");
  if (settings.WhiteHeader) {
    QPalette palette = area->palette();
    palette.setColor(QPalette::Window, Qt::white);
    area->setPalette(palette);
    // A plain child widget does not paint its palette's background by itself; without this the
    // white would not show.
    area->setAutoFillBackground(true);
  }
  auto* row = new QHBoxLayout(area);
  row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  row->setSpacing(kMargin);
  // A task dialog has one icon, beside its instruction; an instruction icon
  // names that same one.
  const TaskDialogIcon icon = settings.MainIcon != TaskDialogIcon::None ? settings.MainIcon : settings.InstructionIcon;
  if (icon != TaskDialogIcon::None) {
    row->addWidget(MakeIconLabel(area, style(), icon, kMainIconSize, "mainIcon"), 0, Qt::AlignTop);
  }

  auto* body = new QWidget(area);
  body->setObjectName("body");
  // The fixed width gives the wrapping labels a line length from which their height follows. A
  // Width of 0 or less selects the default.
  body->setFixedWidth(settings.Width > 0 ? settings.Width : kDefaultTaskDialogWidth);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kMargin);
  row->addWidget(body, 0, Qt::AlignTop);

  if (!settings.Instruction.empty()) {
    QLabel* instruction = MakeTextLabel(body, ToQt(settings.Instruction), Qt::PlainText, "instruction");
    QFont font = instruction->font();
    // Scaled from the label's own font, so the user's font size still counts: 10 points become
    // 13.5.
    font.setPointSizeF(font.pointSizeF() * 1.35);
    instruction->setFont(font);
    QPalette palette = instruction->palette();
    palette.setColor(QPalette::WindowText, kInstructionColor);
    instruction->setPalette(palette);
    column->addWidget(instruction);
  }
  // A dialog opened without content gets no label, so a later SetContent changes nothing.
  if (!settings.Content.empty()) {
    content_ = MakeTextLabel(body, ToQt(settings.Content), Qt::PlainText, "content");
    column->addWidget(content_);
  }
  if (settings.ProgressBar) {
    progressBar_ = new QProgressBar(body);
    progressBar_->setObjectName("progressBar");
    progressBar_->setRange(settings.ProgressMin, settings.ProgressMax);
    progressBar_->setValue(settings.ProgressMin);
    progressBar_->setTextVisible(false);
    // The bar has no caption of its own, so the instruction serves as its name for screen readers.
    progressBar_->setAccessibleName(ToQt(settings.Instruction));
    column->addWidget(progressBar_);
  }
  if (settings.ExpandoVisible) {
    expandoLines_ = MakeTextLabel(body, ToQt(settings.ExpandoLines),
                                  settings.ExpandoRichText ? Qt::RichText : Qt::PlainText, "expandoLines");
    column->addWidget(expandoLines_);
  }
  // Custom buttons end up in one place only: here as links or, without CommandLinks, in the button
  // bar.
  if (settings.CommandLinks && !settings.CustomButtons.empty()) {
    auto* links = new QVBoxLayout;
    links->setSpacing(2);
    // In a group the arrow keys move between the links.
    auto* group = new QButtonGroup(this);
    group->setExclusive(false);
    for (const auto& button : settings.CustomButtons) {
      QPushButton* link = MakeButton(button, true);
      group->addButton(link);
      links->addWidget(link);
    }
    column->addLayout(links);
  }
  return area;
}

QWidget* TaskDialogWindow::BuildButtonBar(const TaskDialogSettings& settings) {
  auto* bar = new QWidget(this);
  bar->setObjectName("buttonBar");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(kMargin, kMargin / 2, kMargin, kMargin / 2);
  if (settings.ExpandoVisible) {
    expander_ = new TaskDialogExpander(ToQt(settings.ExpandoShowText), ToQt(settings.ExpandoHideText), bar);
    expander_->setObjectName("expander");
    // The expander does not flip its own state on a click; going through the window's SetExpanded
    // changes its caption and the text's visibility together.
    connect(expander_, &QToolButton::clicked, this, [this] { SetExpanded(!expander_->Expanded()); });
    row->addWidget(expander_);
  }
  row->addStretch(1);
  if (!settings.CommandLinks) {
    for (const auto& button : settings.CustomButtons) row->addWidget(MakeButton(button, false));
  }
  // ButtonBarVisible governs the common buttons alone; the expander and the custom buttons do not
  // depend on it.
  if (settings.ButtonBarVisible) {
    for (const auto& button : settings.CommonButtons) row->addWidget(MakeButton(button, false));
  }
  return bar;
}

QWidget* TaskDialogWindow::BuildFooter(const TaskDialogSettings& settings) {
  auto* area = new QWidget(this);
  area->setObjectName("footerArea");
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* rule = new QFrame(area);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  column->addWidget(rule);
  auto* footer = new TaskDialogFooter(ToQt(settings.Footer), area);
  footer->setObjectName("footer");
  footer->setContentsMargins(kMargin, kMargin / 2, kMargin, kMargin / 2);
  column->addWidget(footer);
  return area;
}

// The window is the button's parent only at first: the layout that takes it in moves it to its own
// widget. The constructor relies on this when it looks for buttons inside the bar.
QPushButton* TaskDialogWindow::MakeButton(const TaskDialogButton& button, bool commandLink) {
  QPushButton* widget = commandLink ? new QCommandLinkButton(ToQt(button.Caption), ToQt(button.Info), this)
                                    : new QPushButton(ToQt(button.Caption), this);
  // Qt reads out only a command link's caption; its note is its description.
  if (commandLink) widget->setAccessibleDescription(ToQt(button.Info));
  widget->setDefault(button.Default);
  widget->setObjectName(QStringLiteral("button%1").arg(button.Value));
  // Copied, so that the click handler does not refer back to the settings after construction.
  // listener_ is read at each click instead, so that a change to it takes effect.
  const int value = button.Value;
  connect(widget, &QAbstractButton::clicked, this, [this, value] {
    if (listener_ != nullptr) listener_->OnButtonClicked(value);
  });
  return widget;
}

void TaskDialogWindow::SetExpanded(bool expanded) {
  if (expander_ == nullptr || expandoLines_ == nullptr) return;
  expander_->SetExpanded(expanded);
  expandoLines_->setVisible(expanded);
}

void TaskDialogWindow::SetProgress(int position) {
  if (progressBar_ != nullptr) progressBar_->setValue(position);
}

void TaskDialogWindow::SetExpandoLines(const std::string& text) {
  if (expandoLines_ != nullptr) expandoLines_->setText(ToQt(text));
}

void TaskDialogWindow::SetContent(const std::string& text) {
  if (content_ == nullptr) return;
  // A minimum height of 0 means that no update has come yet. The first one pins the height the old
  // text takes up, so that a shorter text does not make the window jump: a label 60 pixels high
  // stays at 60 for a single line. A longer text can still make it grow, but does not raise the
  // pinned height.
  if (content_->minimumHeight() == 0) {
    content_->setMinimumHeight(std::max(content_->height(), content_->heightForWidth(content_->width())));
  }
  // A label centers its text vertically by default; in the height kept above, a short text would
  // move down.
  content_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  content_->setText(ToQt(text));
  setAccessibleDescription(content_->text());  // told as it changes
}

void TaskDialogWindow::CenterOnScreen() {
  // Polishing sets the final fonts and margins, and with them the size.
  ensurePolished();
  for (QWidget* child : findChildren<QWidget*>()) child->ensurePolished();
  // The size must be settled before the position is worked out from it.
  layout()->activate();
  adjustSize();
  const QScreen* target = screen();
  if (target == nullptr) return;
  // The frame includes the title bar and borders only once the window system has supplied them, so
  // a call before the window is shown may center it slightly off.
  QRect frame = frameGeometry();
  // The available area leaves out panels and docks. With 1920 by 1040 pixels at the origin, a
  // frame of 400 by 200 gets its top left corner at 760, 420.
  frame.moveCenter(target->availableGeometry().center());
  move(frame.topLeft());
}

void TaskDialogWindow::keyPressEvent(QKeyEvent* event) {
  // QDialog gives Enter to push buttons only; the focused expander is a button too.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad's Enter carries KeypadModifier even with nothing held down, so that one modifier is
  // let through. With Ctrl or Shift held, the key goes on to QDialog.
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->key() == Qt::Key_Enter && event->modifiers() == Qt::KeypadModifier);
  if (enter && plain && expander_ != nullptr && focusWidget() == expander_) {
    expander_->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

// QDialog calls this for Esc. The base version is left out, since it would hide the dialog before
// the owner has decided.
void TaskDialogWindow::reject() {
  if (listener_ != nullptr) listener_->OnEscapeKey();
}

void TaskDialogWindow::closeEvent(QCloseEvent* event) {
  // The owner decides; when it closes, it hides this window itself.
  event->ignore();
  // Reported apart from Esc; QDialog's own closeEvent would call reject, and the owner could not
  // tell the two apart.
  if (listener_ != nullptr) listener_->OnCloseBox();
}

}  // namespace tarnwell
