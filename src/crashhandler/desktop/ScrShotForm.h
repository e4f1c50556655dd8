#pragma once

#include <QDateTime>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include "crashhandler/desktop/AssistantForm.h"

class QCheckBox;
class QPushButton;

namespace tarnwell {

// "Screenshot Configuration": "Attach a screenshot to the bug report"
// (checked), the screenshot framed and clickable (a button), and "(click to
// edit image)". A click, or Space or Enter on it, opens a copy of the image
// in the desktop's image editor (xdg-open); every 250 ms the form looks
// whether the copy was saved since, and takes the saved image back. Skip is disabled, Continue has the focus.
// Widgets: attachCheck, screenshotImage.
class ScrShotForm : public AssistantForm {
 public:
  ScrShotForm(const QString& assistantTitle, QImage screenshot, QWidget* parent = nullptr);

  bool Attach() const;
  // The screenshot, with the user's edits, at 8 bits per pixel.
  const QImage& Image() const noexcept { return image_; }
  // Opens the image for editing, as a click does; false when it could not.
  bool EditImage();

 private:
  void TakeBackEdits();
  void ShowImage();

  QImage image_;
  QCheckBox* attach_ = nullptr;
  QPushButton* picture_ = nullptr;
  QTemporaryDir editFolder_;
  QString editFile_;
  QDateTime editedAt_;
  qint64 editedSize_ = -1;
  QTimer timer_;
};

}  // namespace tarnwell
