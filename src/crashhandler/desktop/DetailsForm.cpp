/*
 * Adds one labelled text area to the shared frame and keeps Continue disabled while the text is
 * empty or only white space, testing once at the start and again after each change.
 */
#include "crashhandler/desktop/DetailsForm.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "crash/common/CrashSettings.h"

namespace tarnwell {

DetailsForm::DetailsForm(const QString& assistantTitle, QWidget* parent)
    : AssistantForm(assistantTitle, crashsettings::DetailsForm::Header, crashsettings::DetailsForm::SkipBtnEnabled,
                    parent) {
  namespace df = crashsettings::DetailsForm;
  setObjectName(QStringLiteral("detailsForm"));
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName(QStringLiteral("detailsMemo"));
  memo_->setTabChangesFocus(true);
  const QFontMetrics metrics(memo_->font());
  // Text lines, plus the frame and the document margin on both sides. Nine lines at a spacing of
  // 17, with a frame of 1 and a margin of 4, give 153 + 2 + 8 = 163 pixels.
  memo_->setFixedHeight(metrics.lineSpacing() * df::DetailsMemoLines + 2 * memo_->frameWidth() +
                        static_cast<int>(memo_->document()->documentMargin() * 2));
  memo_->setMinimumWidth(420);
  auto* label = new QLabel(ToQString(df::Label1), this);
  label->setBuddy(memo_);  // names the memo for screen readers
  Items()->addWidget(label);
  Items()->addWidget(memo_);
  const auto check = [this] { ContinueButton()->setEnabled(!memo_->toPlainText().trimmed().isEmpty()); };
  connect(memo_, &QPlainTextEdit::textChanged, this, check);
  check();
  memo_->setFocus();
}

// Returned as typed: trimming serves only the test for blank text.
std::string DetailsForm::Entered() const { return memo_->toPlainText().toStdString(); }

}  // namespace tarnwell
