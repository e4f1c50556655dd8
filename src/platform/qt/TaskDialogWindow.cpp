#include "platform/qt/TaskDialogWindow.h"

#include <QCloseEvent>
#include <QCommandLinkButton>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace tarnwell {

namespace {

constexpr int kMainIconSize = 32;
constexpr int kInstructionIconSize = 16;
constexpr int kMargin = 12;
const QColor kInstructionColor(0, 51, 153);

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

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

// The footer is rich text: only web links leave the program, so a link can
// never start a local program or open a local file.
void OpenFooterLink(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  const QString scheme = url.scheme();
  if (url.isValid() && !url.host().isEmpty() && (scheme == "http" || scheme == "https")) {
    QDesktopServices::openUrl(url);
  }
}

}  // namespace

TaskDialogWindow::TaskDialogWindow(const TaskDialogSettings& settings, TaskDialogWindowListener& listener)
    : listener_(&listener),
      expandoShowText_(ToQt(settings.ExpandoShowText)),
      expandoHideText_(ToQt(settings.ExpandoHideText)) {
  setObjectName("taskDialog");
  setWindowTitle(ToQt(settings.Title));
  if (settings.MainIcon != TaskDialogIcon::None) setWindowIcon(style()->standardIcon(PixmapFor(settings.MainIcon)));

  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
  if (settings.AllowCancel) flags |= Qt::WindowCloseButtonHint;
  if (settings.AllowMinimize) flags |= Qt::WindowMinimizeButtonHint;
  if (settings.TopMost) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  setModal(settings.Modal);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  root->setSizeConstraint(QLayout::SetFixedSize);
  root->addWidget(BuildMainArea(settings));
  QWidget* buttonBar = BuildButtonBar(settings);
  root->addWidget(buttonBar);
  buttonBar->setVisible(!buttonBar->findChildren<QAbstractButton*>().isEmpty());
  if (!settings.Footer.empty()) root->addWidget(BuildFooter(settings));
  SetExpanded(false);
}

QWidget* TaskDialogWindow::BuildMainArea(const TaskDialogSettings& settings) {
  auto* area = new QWidget(this);
  area->setObjectName("header");
  if (settings.WhiteHeader) {
    QPalette palette = area->palette();
    palette.setColor(QPalette::Window, Qt::white);
    area->setPalette(palette);
    area->setAutoFillBackground(true);
  }
  auto* row = new QHBoxLayout(area);
  row->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  row->setSpacing(kMargin);
  if (settings.MainIcon != TaskDialogIcon::None) {
    row->addWidget(MakeIconLabel(area, style(), settings.MainIcon, kMainIconSize, "mainIcon"), 0, Qt::AlignTop);
  }

  auto* body = new QWidget(area);
  body->setObjectName("body");
  body->setFixedWidth(settings.Width > 0 ? settings.Width : kDefaultTaskDialogWidth);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kMargin);
  row->addWidget(body, 0, Qt::AlignTop);

  if (!settings.Instruction.empty()) {
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    if (settings.InstructionIcon != TaskDialogIcon::None) {
      line->addWidget(MakeIconLabel(body, style(), settings.InstructionIcon, kInstructionIconSize, "instructionIcon"),
                      0, Qt::AlignVCenter);
    }
    QLabel* instruction = MakeTextLabel(body, ToQt(settings.Instruction), Qt::PlainText, "instruction");
    QFont font = instruction->font();
    font.setPointSizeF(font.pointSizeF() * 1.35);
    instruction->setFont(font);
    QPalette palette = instruction->palette();
    palette.setColor(QPalette::WindowText, kInstructionColor);
    instruction->setPalette(palette);
    line->addWidget(instruction, 1);
    column->addLayout(line);
  }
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
    column->addWidget(progressBar_);
  }
  if (settings.ExpandoVisible) {
    expandoLines_ = MakeTextLabel(body, ToQt(settings.ExpandoLines),
                                  settings.ExpandoRichText ? Qt::RichText : Qt::PlainText, "expandoLines");
    column->addWidget(expandoLines_);
  }
  if (settings.CommandLinks && !settings.CustomButtons.empty()) {
    auto* links = new QVBoxLayout;
    links->setSpacing(2);
    for (const auto& button : settings.CustomButtons) links->addWidget(MakeButton(button, true));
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
    expander_ = new QToolButton(bar);
    expander_->setObjectName("expander");
    expander_->setAutoRaise(true);
    expander_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(expander_, &QToolButton::clicked, this, [this] { SetExpanded(!expanded_); });
    row->addWidget(expander_);
  }
  row->addStretch(1);
  if (!settings.CommandLinks) {
    for (const auto& button : settings.CustomButtons) row->addWidget(MakeButton(button, false));
  }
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
  QLabel* footer = MakeTextLabel(area, ToQt(settings.Footer), Qt::RichText, "footer");
  footer->setContentsMargins(kMargin, kMargin / 2, kMargin, kMargin / 2);
  footer->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  footer->setOpenExternalLinks(false);
  connect(footer, &QLabel::linkActivated, this, &OpenFooterLink);
  column->addWidget(footer);
  return area;
}

QWidget* TaskDialogWindow::MakeButton(const TaskDialogButton& button, bool commandLink) {
  QAbstractButton* widget = nullptr;
  if (commandLink) {
    widget = new QCommandLinkButton(ToQt(button.Caption), ToQt(button.Info), this);
  } else {
    auto* push = new QPushButton(ToQt(button.Caption), this);
    push->setDefault(button.Default);
    widget = push;
  }
  widget->setObjectName(QStringLiteral("button%1").arg(button.Value));
  if (button.Default) widget->setFocus(Qt::OtherFocusReason);
  const int value = button.Value;
  connect(widget, &QAbstractButton::clicked, this, [this, value] {
    if (listener_ != nullptr) listener_->OnButtonClicked(value);
  });
  return widget;
}

void TaskDialogWindow::SetExpanded(bool expanded) {
  if (expander_ == nullptr || expandoLines_ == nullptr) return;
  expanded_ = expanded;
  expander_->setText(expanded ? expandoHideText_ : expandoShowText_);
  expander_->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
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
  if (content_->minimumHeight() == 0) {
    content_->setMinimumHeight(std::max(content_->height(), content_->heightForWidth(content_->width())));
  }
  content_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  content_->setText(ToQt(text));
}

void TaskDialogWindow::CenterOnScreen() {
  // Polishing sets the final fonts and margins, and with them the size.
  ensurePolished();
  for (QWidget* child : findChildren<QWidget*>()) child->ensurePolished();
  layout()->activate();
  adjustSize();
  const QScreen* target = screen();
  if (target == nullptr) return;
  QRect frame = frameGeometry();
  frame.moveCenter(target->availableGeometry().center());
  move(frame.topLeft());
}

void TaskDialogWindow::reject() {
  if (listener_ != nullptr) listener_->OnEscapeKey();
}

void TaskDialogWindow::closeEvent(QCloseEvent* event) {
  // The owner decides; when it closes, it hides this window itself.
  event->ignore();
  if (listener_ != nullptr) listener_->OnCloseBox();
}

}  // namespace tarnwell
