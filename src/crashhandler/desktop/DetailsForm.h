#pragma once

#include "crashhandler/desktop/AssistantForm.h"

class QPlainTextEdit;

namespace tarnwell {

// "Error Details": the nine-line memo "Situation during which the error
// occurred:", required (Continue stays disabled while it is blank); Skip is
// enabled. Widget: detailsMemo (Tab leaves it, for keyboard users).
class DetailsForm : public AssistantForm {
 public:
  explicit DetailsForm(const QString& assistantTitle, QWidget* parent = nullptr);

  std::string Entered() const;

 private:
  QPlainTextEdit* memo_ = nullptr;
};

}  // namespace tarnwell
