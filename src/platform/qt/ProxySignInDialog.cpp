/*
 * Builds the modal sign-in form from a request and hands back what was typed. The constructor lays
 * out the fields and ties OK to a non-empty user name; the caller then runs the dialog and, once
 * it is accepted, calls TakeAnswer, which empties the password field as it reads it. The
 * destructor empties that field too, which covers a cancelled dialog.
 */
#include "platform/qt/ProxySignInDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarnwell {

namespace {

QString ToQt(const std::string& text) { return QString::fromStdString(text); }

// A password's bytes, and nothing left of them in the conversion's buffer.
Secret SecretFrom(const QString& text) {
  // The converted bytes get a name of their own, so that they can still be overwritten after the
  // copy into secret.
  QByteArray utf8 = text.toUtf8();
  // The length is passed along, so a password with a zero character in it is not cut short.
  Secret secret(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  WipeBytes(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return secret;
}

}  // namespace

ProxySignInDialog::ProxySignInDialog(const ProxyCredentialsRequest& request, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("proxySignInDialog"));
  setWindowTitle(QString::fromLatin1(kProxySignInTitle));
  // Above the download dialog, which stays on top of other windows.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setModal(true);
  const QString question = ToQt(ProxySignInText(request));
  // Heard with the window's title, as every dialog's content is; the fields
  // are named by their labels.
  setAccessibleDescription(question);

  auto* instruction = new QLabel(QString::fromLatin1(kProxySignInInstruction), this);
  instruction->setObjectName(QStringLiteral("instruction"));
  QFont bold = instruction->font();
  bold.setBold(true);
  instruction->setFont(bold);
  auto* content = new QLabel(question, this);
  content->setObjectName(QStringLiteral("content"));
  // Plain text, so that characters that look like markup are shown as they are.
  content->setTextFormat(Qt::PlainText);
  content->setWordWrap(true);

  userName_ = new QLineEdit(ToQt(request.userName), this);
  userName_->setObjectName(QStringLiteral("userName"));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  remember_ = new QCheckBox(QStringLiteral("&Remember"), this);
  remember_->setObjectName(QStringLiteral("remember"));
  remember_->setChecked(request.remember);

  auto* fields = new QFormLayout;
  auto* userLabel = new QLabel(QStringLiteral("&User name:"), this);
  // With a buddy set, the label's & shortcut moves the focus to the field.
  userLabel->setBuddy(userName_);
  auto* passwordLabel = new QLabel(QStringLiteral("&Password:"), this);
  passwordLabel->setBuddy(password_);
  fields->addRow(userLabel, userName_);
  fields->addRow(passwordLabel, password_);
  // The missing label leaves the left column empty, so the check box lines up with the fields.
  fields->addRow(nullptr, remember_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttons"));
  ok_ = buttons->button(QDialogButtonBox::Ok);
  ok_->setObjectName(QStringLiteral("okButton"));
  ok_->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // textChanged reports later edits only, so the state for the name filled in above is set by
  // hand: an empty name starts with OK disabled.
  ok_->setEnabled(!request.userName.empty());
  connect(userName_, &QLineEdit::textChanged, this, [this](const QString& text) { ok_->setEnabled(!text.isEmpty()); });

  auto* root = new QVBoxLayout(this);
  root->addWidget(instruction);
  root->addWidget(content);
  root->addLayout(fields);
  root->addWidget(buttons);
  // The window takes its size from the layout and cannot be resized by hand; the minimum width
  // below keeps the wrapped question from becoming a narrow column.
  root->setSizeConstraint(QLayout::SetFixedSize);
  content->setMinimumWidth(360);

  setTabOrder(userName_, password_);
  setTabOrder(password_, remember_);
  setTabOrder(remember_, ok_);
  // A name filled in: the password is what is missing.
  (request.userName.empty() ? userName_ : password_)->setFocus();
}

ProxySignInDialog::~ProxySignInDialog() { password_->clear(); }

ProxyCredentialsAnswer ProxySignInDialog::TakeAnswer() {
  ProxyCredentialsAnswer answer;
  answer.credentials.userName = userName_->text().toStdString();
  answer.credentials.password = SecretFrom(password_->text());
  // Only after the password has been read; a second call would return an empty one.
  password_->clear();
  answer.remember = remember_->isChecked();
  return answer;
}

}  // namespace tarnwell
