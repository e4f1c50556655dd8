/*
 * Adds a name field, an email field and a check box to the shared frame and fills them from the
 * contact memory. Each change of the email text decides anew whether Continue is enabled. On
 * Continue the base class calls Accepted, which stores or erases the contact; Skip and Cancel
 * leave the memory as it was. The memory is held by reference and must outlive the form.
 */
#include "crashhandler/desktop/ContactForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/EmailAddress.h"

namespace tarnwell {

ContactForm::ContactForm(const QString& assistantTitle, const ContactMemory& memory, QWidget* parent)
    : AssistantForm(assistantTitle, crashsettings::ContactForm::Header, crashsettings::ContactForm::SkipBtnEnabled,
                    parent),
      memory_(memory) {
  namespace cf = crashsettings::ContactForm;
  setObjectName(QStringLiteral("contactForm"));
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("nameEdit"));
  name_->setMinimumWidth(320);
  email_ = new QLineEdit(this);
  email_->setObjectName(QStringLiteral("emailEdit"));
  remember_ = new QCheckBox(ToQString(cf::MemCheck), this);
  remember_->setObjectName(QStringLiteral("rememberCheck"));
  remember_->setChecked(cf::MemCheckChecked);

  // A label's buddy takes the label's text as its name for screen readers.
  auto* nameLabel = new QLabel(ToQString(cf::Label1), this);
  nameLabel->setBuddy(name_);
  auto* emailLabel = new QLabel(ToQString(cf::Label2), this);
  emailLabel->setBuddy(email_);
  Items()->addWidget(nameLabel);
  Items()->addWidget(name_);
  Items()->addWidget(emailLabel);
  Items()->addWidget(email_);
  Items()->addWidget(remember_);

  if (const auto remembered = memory_.Recall()) {
    name_->setText(QString::fromStdString(remembered->name));
    email_->setText(QString::fromStdString(remembered->email));
    // Left unchecked, the next Continue would forget what the user chose to keep.
    remember_->setChecked(true);
  }
  // Trims as Entered does, so the address tested here is the one handed out, and blanks around a
  // pasted address do no harm.
  const auto check = [this] { ContinueButton()->setEnabled(IsEmailAddress(email_->text().trimmed().toStdString())); };
  connect(email_, &QLineEdit::textChanged, this, check);
  // The connection reports later changes only; the text set above, or an empty field, needs this
  // first check.
  check();
  (name_->text().isEmpty() ? name_ : email_)->setFocus();
}

Contact ContactForm::Entered() const {
  return Contact{name_->text().trimmed().toStdString(), email_->text().trimmed().toStdString()};
}

// Runs before the form closes, and for Continue alone, so an unchecked box erases the stored
// contact only when the user goes on.
void ContactForm::Accepted() {
  if (remember_->isChecked()) {
    memory_.Remember(Entered());
  } else {
    memory_.Forget();
  }
}

}  // namespace tarnwell
