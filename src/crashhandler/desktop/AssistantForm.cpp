/*
 * Builds the frame that the assistant's forms share: a bold heading, an empty layout that a
 * derived form fills through Items(), and the row of three buttons. Each button ends the dialog
 * through Finish, which stores the result before it closes the form. Continue first calls the
 * virtual Accepted, so a derived form can act on its input while the dialog is still open.
 */
#include "crashhandler/desktop/AssistantForm.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "crash/common/CrashSettings.h"

namespace tarnwell {

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

AssistantForm::AssistantForm(const QString& assistantTitle, std::string_view heading, bool skipEnabled, QWidget* parent)
    : QDialog(parent) {
  namespace cs = crashsettings;
  setWindowTitle(assistantTitle);
  auto* layout = new QVBoxLayout(this);
  auto* head = new QLabel(ToQString(heading), this);
  head->setObjectName(QStringLiteral("heading"));
  QFont bold = head->font();
  bold.setBold(true);
  head->setFont(bold);
  layout->addWidget(head);
  items_ = new QVBoxLayout;
  layout->addLayout(items_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  continue_ = new QPushButton(ToQString(cs::ContinueBtnCaption), this);
  continue_->setObjectName(QStringLiteral("continueButton"));
  continue_->setDefault(true);
  auto* skip = new QPushButton(ToQString(cs::SkipBtnCaption), this);
  skip->setObjectName(QStringLiteral("skipButton"));
  skip->setEnabled(skipEnabled);
  auto* cancel = new QPushButton(ToQString(cs::CancelBtnCaption), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  buttons->addWidget(continue_);
  buttons->addWidget(skip);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(continue_, &QPushButton::clicked, this, [this] {
    Accepted();
    Finish(Result::Continue);
  });
  connect(skip, &QPushButton::clicked, this, [this] { Finish(Result::Skip); });
  connect(cancel, &QPushButton::clicked, this, [this] { Finish(Result::Cancel); });
}

// Continue and Skip both close with accept, so the dialog code cannot tell them apart; FormResult
// can. Esc and the close box reach reject without passing here, and result_ then still holds its
// initial Cancel.
void AssistantForm::Finish(Result result) {
  result_ = result;
  if (result == Result::Cancel) {
    reject();
  } else {
    accept();
  }
}

}  // namespace tarnwell
