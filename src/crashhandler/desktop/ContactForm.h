#pragma once

#include <optional>

#include "crashhandler/desktop/AssistantForm.h"
#include "crashhandler/mail/ContactMemory.h"

class QCheckBox;
class QLineEdit;

namespace tarnwell {

// "Contact Information": "Your Name:" (optional), "Your Email Address:"
// (required; Continue stays disabled until it is an address) and
// "Remember". It fills in what was remembered; Continue remembers the two
// when "Remember" is checked and forgets them when it is not. Widgets:
// nameEdit, emailEdit, rememberCheck.
class ContactForm : public AssistantForm {
 public:
  ContactForm(const QString& assistantTitle, const ContactMemory& memory, QWidget* parent = nullptr);

  // What was entered, after Continue.
  Contact Entered() const;

 protected:
  void Accepted() override;

 private:
  const ContactMemory& memory_;
  QLineEdit* name_ = nullptr;
  QLineEdit* email_ = nullptr;
  QCheckBox* remember_ = nullptr;
};

}  // namespace tarnwell
