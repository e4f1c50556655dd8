#pragma once

#include <QDialog>

#include <functional>

#include "crashhandler/mail/MailRoute.h"

class QLabel;

namespace tarnwell {

// "Sending bug report...": runs send on a thread of its own while the box
// shows each stage's text, and returns send's result once it has ended.
// The box cannot be closed meanwhile: the thread must be joined.
class SendProgressBox : public QDialog {
 public:
  explicit SendProgressBox(QWidget* parent = nullptr);

  bool Run(const std::function<bool(const StageReport&)>& send);

 protected:
  void reject() override {}

 private:
  QLabel* stage_ = nullptr;
};

// The text the box shows for a stage.
QString StageText(SendStage stage);

}  // namespace tarnwell
