// The crash reporter's boxes: the full error box's buttons, focus, hidden
// report and choices; the simple box; the wait box.
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "crashhandler/desktop/ErrorBox.h"

namespace tarnwell::test {

namespace {

// Keeps a picture of the widget in the build's artefact folder. The folder is created if needed,
// and a picture that cannot be written fails the test.
void SaveArtefact(QWidget& widget, const char* name) {
  const QString folder = QStringLiteral(TARNWELL_ARTEFACT_DIR);
  QVERIFY(QDir().mkpath(folder));
  QVERIFY(widget.grab().save(folder + "/" + name));
}

}  // namespace

class CrashBoxesTest : public QObject {
  Q_OBJECT

 private slots:
  void fullBoxHasTheSixButtonsInOrderWithContinueFocused() {
    ErrorBox box(QStringLiteral("tarnwell-updater"), QStringLiteral("Access denied"), QStringLiteral("the report"));
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(box.windowTitle(), QStringLiteral("tarnwell-updater"));
    QCOMPARE(box.findChild<QLabel*>(QStringLiteral("message"))->text(), QStringLiteral("Access denied"));
    QStringList captions;
    // The children come in the order they were added, so a swapped pair of buttons fails the
    // comparison as well as a missing one.
    for (QPushButton* button : box.findChildren<QPushButton*>()) captions << button->text();
    QCOMPARE(captions, (QStringList{"Mail Bug Report", "Save Bug Report", "Show Bug Report", "Continue Application",
                                    "Restart Application", "Close Application"}));
    auto* cont = box.findChild<QPushButton*>(QStringLiteral("continueButton"));
    QVERIFY(cont->isDefault());
    // Focus may follow the activation with a delay, so this is retried, while being the default
    // button is a fixed property.
    QTRY_COMPARE(QApplication::focusWidget(), cont);
    SaveArtefact(box, "error-box.png");
  }

  void reportIsHiddenUntilShowBugReport() {
    ErrorBox box(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("line 1\nline 2"));
    box.show();
    auto* view = box.findChild<QPlainTextEdit*>(QStringLiteral("reportView"));
    QVERIFY(!view->isVisible());
    QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("showButton")), Qt::LeftButton);
    QVERIFY(view->isVisible());
    QCOMPARE(view->toPlainText(), QStringLiteral("line 1\nline 2"));
    // Unlike Continue, Restart and Close, this button does not end the box.
    QVERIFY(box.isVisible());
    SaveArtefact(box, "error-box-report.png");
  }

  // The choices travel as int, so the enumeration needs no registration with Qt's meta types.
  void buttonsEndTheBoxWithTheirChoice_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("choice");
    QTest::newRow("continue") << "continueButton" << static_cast<int>(UserChoice::Continue);
    QTest::newRow("restart") << "restartButton" << static_cast<int>(UserChoice::Restart);
    QTest::newRow("close") << "closeButton" << static_cast<int>(UserChoice::Close);
  }

  void buttonsEndTheBoxWithTheirChoice() {
    QFETCH(QString, button);
    QFETCH(int, choice);
    ErrorBox box(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("r"));
    // Runs once exec() has started its event loop. The name is captured by value and the box by
    // reference, which is valid because exec() blocks until the click ends the box.
    QTimer::singleShot(0, &box, [&box, button] { box.findChild<QPushButton*>(button)->click(); });
    box.exec();
    QCOMPARE(static_cast<int>(box.Choice()), choice);
  }

  void escapeContinues() {
    ErrorBox box(QStringLiteral("t"), QStringLiteral("m"), QStringLiteral("r"));
    QTimer::singleShot(0, &box, [&box] {
      // With the focus on Close, the result shows that Escape means Continue whichever button has
      // the focus.
      box.findChild<QPushButton*>(QStringLiteral("closeButton"))->setFocus();
      QTest::keyClick(&box, Qt::Key_Escape);
    });
    box.exec();
    QCOMPARE(box.Choice(), UserChoice::Continue);
  }

  void simpleBoxHasTheMessageTheNameAndOk() {
    QMessageBox box;
    PrepareSimpleBox(box, QStringLiteral("tarnwell-updater"), QStringLiteral("Field is read-only"));
    QCOMPARE(box.windowTitle(), QStringLiteral("tarnwell-updater"));
    QCOMPARE(box.text(), QStringLiteral("Field is read-only"));
    QCOMPARE(box.buttons().size(), 1);
    // The ampersand marks the letter used as keyboard shortcut and is not displayed.
    QCOMPARE(box.buttons().front()->text(), QStringLiteral("&OK"));
  }

  // A status line like "HTTP/1.1 500 <h1>...</h1>" is shown as the characters it holds.
  void outsideTextShowsAsPlainText_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("full box") << "full";
    QTest::newRow("simple box") << "simple";
    QTest::newRow("mail failure") << "failure";
  }

  // Passes the same tagged text through each of the three boxes. The text reads back unchanged
  // whether or not it is rendered as markup, so the format check is the one that proves the point.
  // Under Qt's automatic format, tags like these would be taken for rich text.
  void outsideTextShowsAsPlainText() {
    QFETCH(QString, box);
    const QString hostile = QStringLiteral("HTTP/1.1 500 <h1>Call 555</h1><img src=x>");
    if (box == "full") {
      ErrorBox full(QStringLiteral("t"), hostile, QStringLiteral("r"));
      auto* label = full.findChild<QLabel*>(QStringLiteral("message"));
      QCOMPARE(label->textFormat(), Qt::PlainText);
      QCOMPARE(label->text(), hostile);
    } else if (box == "simple") {
      QMessageBox simple;
      PrepareSimpleBox(simple, QStringLiteral("t"), hostile);
      QCOMPARE(simple.textFormat(), Qt::PlainText);
    } else {
      QMessageBox failure;
      PrepareFailureBox(failure, QStringLiteral("t"), hostile);
      QCOMPARE(failure.textFormat(), Qt::PlainText);
      QCOMPARE(failure.text(), hostile);
    }
  }

  // The label is looked up by type alone, so the first label in the box has to be the message.
  void waitBoxSaysPleaseWait() {
    PleaseWaitBox box;
    QCOMPARE(box.windowTitle(), QStringLiteral("Information"));
    QCOMPARE(box.findChild<QLabel*>()->text(), QStringLiteral("Please wait a moment..."));
  }
};

}  // namespace tarnwell::test

QTEST_MAIN(tarnwell::test::CrashBoxesTest)
#include "CrashBoxesTest.moc"
