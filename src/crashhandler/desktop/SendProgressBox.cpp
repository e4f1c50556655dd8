/*
 * Runs the send function on a worker thread while a local event loop keeps the box painted and
 * responsive. Stage reports and the end of sending come back as queued calls, so widgets are
 * touched on the box's own thread.
 */
#include "crashhandler/desktop/SendProgressBox.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <thread>

#include "crash/common/CrashSettings.h"
#include "crashhandler/desktop/AssistantForm.h"
#include "crashhandler/mail/BugReportMail.h"

namespace tarnwell {

QString StageText(SendStage stage) { return ToQString(StageMessage(stage)); }

SendProgressBox::SendProgressBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("sendProgressBox"));
  setWindowTitle(ToQString(crashsettings::SendBoxTitle));
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  stage_ = new QLabel(StageText(SendStage::PreparingAttachments), this);
  stage_->setObjectName(QStringLiteral("stage"));
  stage_->setMinimumWidth(300);
  setAccessibleDescription(stage_->text());
  layout->addWidget(stage_);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool SendProgressBox::Run(const std::function<bool(const StageReport&)>& send) {
  static_assert(crashsettings::SendInBackgr, "sending runs in the background");
  QEventLoop loop;
  bool sent = false;
  // Called on the worker thread: the text is made there, and the queued call sets it later.
  const StageReport report = [this](SendStage stage) {
    QMetaObject::invokeMethod(
        stage_,
        [this, text = StageText(stage)] {
          stage_->setText(text);
          setAccessibleDescription(text);  // each stage is told as it comes
        },
        Qt::QueuedConnection);
  };
  show();
  std::thread sender([&] {
    sent = send(report);
    // Queued, because sending may end before exec starts; a direct quit would then be lost and the
    // loop would never end.
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // Joining makes the worker's write to sent visible here and ends its use of the locals it
  // captured by reference.
  sender.join();
  hide();
  return sent;
}

}  // namespace tarnwell
