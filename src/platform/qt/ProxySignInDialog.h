#pragma once

#include <QDialog>

#include "platform/ProxyCredentials.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tarnwell {

// The proxy's question on the desktop: user name, password (never shown),
// Remember, OK and Cancel. OK waits for a user name and is the default
// button; Esc and the close box cancel. Stays above the download dialog.
class ProxySignInDialog : public QDialog {
 public:
  explicit ProxySignInDialog(const ProxyCredentialsRequest& request, QWidget* parent = nullptr);
  ~ProxySignInDialog() override;

  // What was entered; the password field is emptied as it is read.
  ProxyCredentialsAnswer TakeAnswer();

 private:
  QLineEdit* userName_;
  QLineEdit* password_;
  QCheckBox* remember_;
  QPushButton* ok_;
};

}  // namespace tarnwell
