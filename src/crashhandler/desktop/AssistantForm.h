#pragma once

#include <QDialog>
#include <QString>

#include <string_view>

class QPushButton;
class QVBoxLayout;

namespace tarnwell {

// One form of an assistant: the assistant's title, the form's heading, the
// form's own items, and "Continue", "Skip" and "Cancel". The close box and
// Esc cancel, like "Cancel". Buttons are named continueButton, skipButton
// and cancelButton.
class AssistantForm : public QDialog {
 public:
  enum class Result { Continue, Skip, Cancel };

  AssistantForm(const QString& assistantTitle, std::string_view heading, bool skipEnabled, QWidget* parent);

  Result FormResult() const noexcept { return result_; }

 protected:
  QVBoxLayout* Items() const noexcept { return items_; }
  QPushButton* ContinueButton() const noexcept { return continue_; }
  // Called when the user presses Continue, before the form closes.
  virtual void Accepted() {}

 private:
  void Finish(Result result);

  QVBoxLayout* items_ = nullptr;
  QPushButton* continue_ = nullptr;
  Result result_ = Result::Cancel;
};

QString ToQString(std::string_view text);

}  // namespace tarnwell
