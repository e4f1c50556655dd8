// The proxy's question on the desktop, asked modally as the workflow asks it
// and answered by keys queued before the dialog runs.
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "platform/qt/ProxySignInDialog.h"
#include "platform/qt/QtProxyCredentialPrompt.h"

namespace tarnwell::test {
namespace {

ProxyCredentialsRequest Request(const std::string& userName, bool remember, bool refused) {
  return {{"gateway.corp.example", 3128}, userName, remember, refused};
}

// Runs answer with the question's dialog once it is the active modal window.
// A failed check inside ends the dialog, so that the question returns.
void WhenAsked(std::function<void(ProxySignInDialog&)> answer) {
  QTimer::singleShot(0, [answer] {
    auto* dialog = dynamic_cast<ProxySignInDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog != nullptr);
    struct Closer {
      ProxySignInDialog* dialog;
      ~Closer() {
        if (dialog->isVisible()) dialog->reject();
      }
    } closer{dialog};
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    answer(*dialog);
  });
}

template <typename W>
W* Part(ProxySignInDialog& dialog, const char* name) {
  W* widget = dialog.findChild<W*>(QString::fromLatin1(name));
  if (widget == nullptr) qFatal("no %s in the dialog", name);
  return widget;
}

}  // namespace

class ProxySignInDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void typedAnswerComesBackWithThePasswordNeverShown() {
    bool checked = false;
    WhenAsked([&checked](ProxySignInDialog& dialog) {
      QVERIFY(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
      QCOMPARE(dialog.windowTitle(), QString("Tarnwell Updater"));
      QVERIFY(Part<QLabel>(dialog, "content")->text().contains("gateway.corp.example:3128"));
      QVERIFY(!Part<QLabel>(dialog, "content")->text().contains("did not accept"));
      auto* ok = Part<QPushButton>(dialog, "okButton");
      auto* password = Part<QLineEdit>(dialog, "password");
      QVERIFY(!ok->isEnabled());  // no user name yet
      QCOMPARE(QApplication::focusWidget(), Part<QLineEdit>(dialog, "userName"));
      QTest::keyClicks(QApplication::focusWidget(), TARNWELL_TEST_PROXY_USER);
      QVERIFY(ok->isEnabled());
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), password);
      QTest::keyClicks(password, TARNWELL_TEST_PROXY_PASSWORD);
      QCOMPARE(password->echoMode(), QLineEdit::Password);
      QVERIFY(password->displayText() != password->text());
      QTest::keyClick(password, Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), Part<QCheckBox>(dialog, "remember"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
      QVERIFY(Part<QCheckBox>(dialog, "remember")->isChecked());
      checked = true;
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    QtProxyCredentialPrompt prompt;
    const auto answer = prompt.Ask(Request("", false, false));
    QVERIFY(checked);
    QVERIFY(answer.has_value());
    QCOMPARE(answer->credentials.userName, std::string(TARNWELL_TEST_PROXY_USER));
    QVERIFY(answer->credentials.password == Secret(TARNWELL_TEST_PROXY_PASSWORD));
    QVERIFY(answer->remember);
  }

  void escapeCancels() {
    WhenAsked([](ProxySignInDialog&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); });
    QtProxyCredentialPrompt prompt;
    QVERIFY(!prompt.Ask(Request(TARNWELL_TEST_PROXY_USER, true, true)).has_value());
  }

  void askedAgainItFillsInTheNameAndWaitsForThePassword() {
    WhenAsked([](ProxySignInDialog& dialog) {
      QVERIFY(Part<QLabel>(dialog, "content")->text().contains("did not accept the last ones"));
      QCOMPARE(Part<QLineEdit>(dialog, "userName")->text(), QString(TARNWELL_TEST_PROXY_USER));
      QVERIFY(Part<QCheckBox>(dialog, "remember")->isChecked());
      QCOMPARE(QApplication::focusWidget(), Part<QLineEdit>(dialog, "password"));
      // Enter at once: OK is the default, with the name filled in.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    QtProxyCredentialPrompt prompt;
    const auto answer = prompt.Ask(Request(TARNWELL_TEST_PROXY_USER, true, true));
    QVERIFY(answer.has_value());
    QVERIFY(answer->credentials.password.Empty());
    QVERIFY(answer->remember);
  }

  void everyFieldIsNamedByItsLabel() {
    ProxySignInDialog dialog(Request("", false, false));
    const std::pair<const char*, const char*> fields[] = {
        {"userName", "User name:"}, {"password", "Password:"}, {"remember", "Remember"}};
    for (const auto& [name, heard] : fields) {
      QAccessibleInterface* access = QAccessible::queryAccessibleInterface(Part<QWidget>(dialog, name));
      QVERIFY2(access != nullptr, name);
      QCOMPARE(access->text(QAccessible::Name), QString(heard));
    }
    QVERIFY(dialog.accessibleDescription().contains("gateway.corp.example:3128"));
  }
};

}  // namespace tarnwell::test

QTEST_MAIN(tarnwell::test::ProxySignInDialogTest)
#include "ProxySignInDialogTest.moc"
