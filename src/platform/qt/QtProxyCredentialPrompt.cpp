/*
 * Runs the sign-in dialog and the notice in modal loops of their own, so both methods return only
 * after the user has closed the window.
 */
#include "platform/qt/QtProxyCredentialPrompt.h"

#include <QMessageBox>

#include "platform/qt/ProxySignInDialog.h"

namespace tarnwell {

std::optional<ProxyCredentialsAnswer> QtProxyCredentialPrompt::Ask(const ProxyCredentialsRequest& request) {
  ProxySignInDialog dialog(request);
  // No answer differs from an answer with an empty password, which OK lets through.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.TakeAnswer();
}

void QtProxyCredentialPrompt::TellNotRemembered(const ProxyServerKey& proxy, const std::string& reason) {
  QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kProxySignInTitle),
                  QString::fromStdString(ProxyNotRememberedText(proxy, reason)), QMessageBox::Ok);
  box.setObjectName(QStringLiteral("notRememberedBox"));
  box.setTextFormat(Qt::PlainText);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

}  // namespace tarnwell
