/*
 * Shows the screenshot, lets the user edit it in another program and holds the result for the
 * report. EditImage writes a PNG copy into a temporary folder, notes its time and size, opens it
 * and starts the timer. On each tick TakeBackEdits compares the file with those notes and loads it
 * when they differ. The timer then runs on, so later saves are picked up too. The preview is
 * scaled down, while image_ keeps its full size.
 */
#include "crashhandler/desktop/ScrShotForm.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

#include "crash/common/CrashSettings.h"
#include "crashhandler/desktop/Screenshot.h"

namespace tarnwell {

namespace {

constexpr QSize kShownSize(480, 360);

}  // namespace

ScrShotForm::ScrShotForm(const QString& assistantTitle, QImage screenshot, QWidget* parent)
    : AssistantForm(assistantTitle, crashsettings::ScrShotForm::Header, crashsettings::ScrShotForm::SkipBtnEnabled,
                    parent),
      image_(ReducedColours(screenshot)) {
  namespace sf = crashsettings::ScrShotForm;
  setObjectName(QStringLiteral("scrShotForm"));
  attach_ = new QCheckBox(ToQString(sf::AttachCheck), this);
  attach_->setObjectName(QStringLiteral("attachCheck"));
  attach_->setChecked(sf::AttachCheckChecked);
  // A button, so that the keyboard and screen readers reach it as the mouse does.
  picture_ = new QPushButton(this);
  picture_->setObjectName(QStringLiteral("screenshotImage"));
  picture_->setCursor(Qt::PointingHandCursor);
  picture_->setAccessibleName(QStringLiteral("Screenshot"));
  picture_->setAccessibleDescription(ToQString(sf::Label1));
  connect(picture_, &QPushButton::clicked, this, [this] { EditImage(); });
  Items()->addWidget(attach_);
  Items()->addWidget(picture_, 0, Qt::AlignHCenter);
  Items()->addWidget(new QLabel(ToQString(sf::Label1), this), 0, Qt::AlignHCenter);
  ShowImage();

  // Only the interval is set here; ticks start once EditImage has opened a copy.
  timer_.setInterval(sf::TimerIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &ScrShotForm::TakeBackEdits);
  ContinueButton()->setFocus();
}

// A checked box is not enough: without an image there is nothing to attach.
bool ScrShotForm::Attach() const { return attach_->isChecked() && !image_.isNull(); }

void ScrShotForm::ShowImage() {
  if (image_.isNull()) return;
  // Larger images shrink within the limits and keep their shape, so 1920 by 1080 becomes 480 by
  // 270; smaller ones are not enlarged.
  const QImage shown = image_.width() > kShownSize.width() || image_.height() > kShownSize.height()
                           ? image_.scaled(kShownSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           : image_;
  picture_->setIcon(QIcon(QPixmap::fromImage(shown)));
  picture_->setIconSize(shown.size());
}

bool ScrShotForm::EditImage() {
  if (image_.isNull() || !editFolder_.isValid()) return false;
  editFile_ = editFolder_.filePath(ToQString(crashsettings::ScrShotSendAs));
  if (!image_.save(editFile_, "PNG")) return false;
  const QFileInfo saved(editFile_);
  // Noted after the save and before the editor starts, otherwise the form's own write would count
  // as an edit.
  editedAt_ = saved.lastModified();
  editedSize_ = saved.size();
  if (!QProcess::startDetached(QStringLiteral("xdg-open"), {editFile_})) return false;
  timer_.start();
  return true;
}

void ScrShotForm::TakeBackEdits() {
  const QFileInfo file(editFile_);
  if (!file.exists() || (file.lastModified() == editedAt_ && file.size() == editedSize_)) return;
  QImage edited(editFile_);
  // An editor may still be writing; the next tick sees the finished file.
  if (edited.isNull()) return;
  // The notes move on only after a successful load, so a file that could not be read is tried
  // again.
  editedAt_ = file.lastModified();
  editedSize_ = file.size();
  // The editor may have saved more colours than the form keeps, so they are reduced again.
  image_ = ReducedColours(edited);
  ShowImage();
}

}  // namespace tarnwell
