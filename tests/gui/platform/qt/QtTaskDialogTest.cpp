// The Qt task dialog's own rules: showing, closing, results, OnDialogClose,
// the window's lifetime and the footer link.
#include <QAccessible>
#include <QCloseEvent>
#include <QCommandLinkButton>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "DialogProbe.h"
#include "platform/qt/QtDialogFactory.h"
#include "platform/qt/QtMessagePump.h"

namespace tarnwell::test {
namespace {

constexpr int kGo = 100;    // a push button with result 4
constexpr int kStop = 101;  // the Cancel-marked push button, result 2
constexpr int kGoResult = 4;

// Tests take this copy and override fields before building a dialog from it. The custom buttons
// become child widgets named "button" plus their id, so Go is looked up as button100 and Stop as
// button101, and CustomButtons[1] is the Stop entry.
TaskDialogSettings PushButtonSettings() {
  TaskDialogSettings s;
  s.Title = "Caption";
  s.Instruction = "Instruction";
  s.Content = "Content";
  s.ProgressBar = true;
  s.CustomButtons = {{"Go", "", kGo, kGoResult, false, true}, {"Stop", "", kStop, 2, true, false}};
  return s;
}

}  // namespace

class QtTaskDialogTest : public QObject {
  Q_OBJECT

 public slots:
  // Stands in for the desktop's browser.
  void recordUrl(const QUrl& url) { openedUrls_.append(url); }

 private slots:
  // Qt Test calls this after every test function and every data row, when the test's own dialogs
  // have already gone out of scope. The pump lets deferred deletions finish, so a window that
  // survives is reported against the test that left it behind.
  void cleanup() {
    QtMessagePump().ProcessMessages();
    QCOMPARE(LiveTaskWindows(), 0);
  }

  void nonModalShowReturnsAtOnceWithResultTwo() {
    QtTaskDialog dialog(PushButtonSettings());
    // The 7 makes sure that the 2 seen below was written by Show and is not a leftover or a
    // default.
    dialog.SetModalResult(7);
    dialog.Show();
    QCOMPARE(dialog.ModalResult(), 2);
    QVERIFY(dialog.WindowExists());
    QVERIFY(dialog.Window()->isVisible());
    QCOMPARE(dialog.Window()->windowTitle(), QString("Caption"));

    // A 0 can be told from the 2 that a fresh Show writes, so the second Show would be caught if
    // it reset the result or built another window.
    dialog.SetModalResult(0);
    dialog.Show();  // already on screen: only raised, the result stays
    QCOMPARE(LiveTaskWindows(), 1);
    QCOMPARE(dialog.ModalResult(), 0);
  }

  void buttonPressSettlesResultResetsBarAndCloses() {
    QtTaskDialog dialog(PushButtonSettings());
    CloseCounter closes;
    closes.Attach(dialog);
    dialog.Show();
    // The bar has to stand above 0 first, or the reset checked after the click would prove
    // nothing.
    dialog.SetProgressPosition(40);
    QCOMPARE(Find<QProgressBar>(dialog, "progressBar")->value(), 40);

    QTest::mouseClick(Find<QPushButton>(dialog, "button100"), Qt::LeftButton);
    // QTest::mouseClick delivers its events synchronously, so the press, the result and
    // OnDialogClose are all done here without a pump.
    QCOMPARE(closes.count, 1);
    // The result must be settled before OnDialogClose is raised, because a handler reads it to
    // learn which button was pressed.
    QCOMPARE(closes.resultAtClose, kGoResult);
    QCOMPARE(closes.sender, &dialog);
    QCOMPARE(dialog.ModalResult(), kGoResult);
    QCOMPARE(dialog.ProgressPosition(), 0);
    QVERIFY(!dialog.Window()->isVisible());

    // Destroyed at the next pump, not before.
    QVERIFY(dialog.WindowExists());
    QtMessagePump().ProcessMessages();
    QVERIFY(!dialog.WindowExists());
    // Destroying the hidden window must not raise OnDialogClose a second time.
    QCOMPARE(closes.count, 1);
  }

  void escapeAndCloseBox_data() {
    QTest::addColumn<bool>("cancelButton");
    QTest::addColumn<bool>("allowCancel");
    QTest::addColumn<bool>("byEscape");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Esc presses the Cancel button") << true << true << true << true;
    QTest::newRow("Esc without a Cancel button acts as the close box") << false << true << true << true;
    QTest::newRow("Esc does nothing when closing is not allowed") << false << false << true << false;
    QTest::newRow("close box") << true << true << false << true;
    QTest::newRow("close box refused when closing is not allowed") << true << false << false << false;
  }

  void escapeAndCloseBox() {
    QFETCH(bool, cancelButton);
    QFETCH(bool, allowCancel);
    QFETCH(bool, byEscape);
    QFETCH(bool, closes);
    // PushButtonSettings returns a fresh copy, so the changes made for one row do not reach the
    // next.
    TaskDialogSettings settings = PushButtonSettings();
    settings.AllowCancel = allowCancel;
    settings.CustomButtons[1].Cancel = cancelButton;
    settings.CustomButtons[1].ModalResult = 9;  // tells the button from the close box
    QtTaskDialog dialog(settings);
    CloseCounter closes_;
    closes_.Attach(dialog);
    dialog.Show();
    // Replaces the 2 that Show wrote. A refused close must leave this 5 alone, while the close box
    // must bring the 2 back.
    dialog.SetModalResult(5);
    dialog.SetProgressPosition(30);

    if (byEscape) {
      QTest::keyClick(dialog.Window(), Qt::Key_Escape);
    } else {
      dialog.Window()->close();
    }

    // Three outcomes are told apart. Esc with a Cancel button gives that button's 9; Esc without
    // one, or the close box, gives 2 even though the close box row also has a Cancel button; a
    // refused close keeps the 5 set above.
    const int expected = !closes ? 5 : (byEscape && cancelButton ? 9 : 2);
    QCOMPARE(closes_.count, closes ? 1 : 0);
    QCOMPARE(dialog.ModalResult(), expected);
    QCOMPARE(dialog.Window()->isVisible(), !closes);
    QCOMPARE(dialog.Window()->windowFlags().testFlag(Qt::WindowCloseButtonHint), allowCancel);
    if (closes) QCOMPARE(closes_.resultAtClose, expected);
  }

  // Lays the window out as the event loop would, however many rounds it takes.
  static void LaidOut(QWidget* window) {
    QtMessagePump().ProcessMessages();
    for (QLayout* layout : window->findChildren<QLayout*>()) layout->activate();
    window->layout()->activate();
  }

  // The waiting text in place of the content: the bar, the buttons and the
  // window's size stay where the design's text put them, and Esc still answers.
  void aChangedContentKeepsTheBarInPlace() {
    TaskDialogSettings settings = PushButtonSettings();
    settings.Content =
        "A new version of the firmware has been found and is being downloaded. Depending on the speed of your "
        "Internet connection this can take some time. Please wait while downloading.";
    QtTaskDialog dialog(settings);
    dialog.Show();
    dialog.SetProgressPosition(37);
    LaidOut(dialog.Window());
    QWidget* window = dialog.Window();
    const auto* bar = Find<QProgressBar>(dialog, "progressBar");
    const QPoint barAt = bar->mapTo(window, QPoint(0, 0));
    const QSize size = window->size();

    dialog.SetContent("Connection lost. Trying again in 8 seconds...");
    LaidOut(window);
    QCOMPARE(Find<QLabel>(dialog, "content")->text(), QString("Connection lost. Trying again in 8 seconds..."));
    QCOMPARE(window->accessibleDescription(), QString("Connection lost. Trying again in 8 seconds..."));  // heard
    QCOMPARE(bar->mapTo(window, QPoint(0, 0)), barAt);
    QCOMPARE(window->size(), size);
    QCOMPARE(bar->value(), 37);

    dialog.SetContent(settings.Content);
    LaidOut(window);
    QCOMPARE(Find<QLabel>(dialog, "content")->text(), QString::fromStdString(settings.Content));
    QCOMPARE(bar->mapTo(window, QPoint(0, 0)), barAt);
    QCOMPARE(window->size(), size);

    QTest::keyClick(window, Qt::Key_Escape);
    QCOMPARE(dialog.ModalResult(), 2);
  }

  // A minimized window has left the screen without being answered. It must not be taken for a
  // close, so no event is raised, the result stays at the 2 from Show, and the pump has nothing to
  // destroy.
  void minimizingChangesNothing() {
    QtTaskDialog dialog(PushButtonSettings());
    CloseCounter closes;
    closes.Attach(dialog);
    dialog.Show();
    dialog.Window()->showMinimized();
    QtMessagePump().ProcessMessages();
    QCOMPARE(closes.count, 0);
    QCOMPARE(dialog.ModalResult(), 2);
    QVERIFY(dialog.WindowExists());
  }

  // The sum of position and increment decides, and it is also what the bar shows. 97 plus 2 leaves
  // the bar at 99 and the dialog open, while 98 plus 2 reaches 100, closes the dialog and puts the
  // bar back to 0. A position past the maximum, such as 250, counts as reaching it.
  void advanceProgress_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("increment");
    QTest::addColumn<int>("bar");
    QTest::addColumn<bool>("closes");
    QTest::newRow("99 stays open") << 99 << 0 << 99 << false;
    QTest::newRow("100 closes itself") << 100 << 0 << 0 << true;
    QTest::newRow("past the maximum closes itself") << 250 << 0 << 0 << true;
    QTest::newRow("position plus increment reaches the maximum") << 98 << 2 << 0 << true;
    QTest::newRow("position plus increment stays below") << 97 << 2 << 99 << false;
  }

  void advanceProgress() {
    QFETCH(int, position);
    QFETCH(int, increment);
    QFETCH(int, bar);
    QFETCH(bool, closes);
    QtTaskDialog dialog(PushButtonSettings());
    CloseCounter counter;
    counter.Attach(dialog);
    dialog.Show();
    // With the 2 from Show cleared, the check below can tell that a self-close leaves the result
    // untouched, unlike the close box, which sets 2. A caller can thus tell a finished run from a
    // cancelled one.
    dialog.SetModalResult(0);

    dialog.AdvanceProgress(position, increment);
    QCOMPARE(dialog.ProgressPosition(), bar);
    QCOMPARE(Find<QProgressBar>(dialog, "progressBar")->value(), bar);
    QCOMPARE(counter.count, closes ? 1 : 0);
    QCOMPARE(dialog.ModalResult(), 0);
    QCOMPARE(dialog.Window()->isVisible(), !closes);

    // A closed dialog no longer moves or closes again.
    dialog.AdvanceProgress(100, 0);
    // The count is 1 for both kinds of row: a dialog that was still open closes on this call, and
    // one that had closed itself ignores it.
    QCOMPARE(counter.count, 1);

    // The self-close happens in the caller's own code, outside any event
    // handler; the pump must still get rid of the window.
    QtMessagePump().ProcessMessages();
    QVERIFY(!dialog.WindowExists());
  }

  // AdvanceProgress must do nothing in two situations: before Show, when there is no window, and
  // after Show when the settings ask for no bar. Even a position of 100 must not close such a
  // dialog.
  void advanceProgressNeedsABar() {
    TaskDialogSettings settings = PushButtonSettings();
    settings.ProgressBar = false;
    QtTaskDialog dialog(settings);
    CloseCounter counter;
    counter.Attach(dialog);
    dialog.AdvanceProgress(100, 0);  // not shown yet
    dialog.Show();
    dialog.AdvanceProgress(100, 0);
    QCOMPARE(counter.count, 0);
    QVERIFY(dialog.Window()->isVisible());
  }

  void releaseWhileShownRaisesNoEvent() {
    // The counter is declared outside the inner scope because the handler keeps a pointer to it,
    // and it must outlive the dialog whose destruction is being watched.
    CloseCounter counter;
    {
      QtTaskDialog dialog(PushButtonSettings());
      counter.Attach(dialog);
      dialog.Show();
      QCOMPARE(LiveTaskWindows(), 1);
    }
    QCOMPARE(counter.count, 0);
    // No pump has run since the scope ended, so the dialog's destructor has to delete the window
    // itself and not leave that to the event loop.
    QCOMPARE(LiveTaskWindows(), 0);
  }

  // Closing and showing again leaves one dialog object with two windows, the hidden one awaiting
  // deletion and the new visible one. The destructor must remove both without a pump, and the
  // count of 1 comes from the click alone.
  void releaseAfterCloseBeforeAnyPump() {
    CloseCounter counter;
    {
      QtTaskDialog dialog(PushButtonSettings());
      counter.Attach(dialog);
      dialog.Show();
      QTest::mouseClick(Find<QPushButton>(dialog, "button101"), Qt::LeftButton);
      dialog.Show();  // a second window while the first still waits for deletion
      QCOMPARE(LiveTaskWindows(), 2);
    }
    QCOMPARE(counter.count, 1);
    QCOMPARE(LiveTaskWindows(), 0);
  }

  // The download: the click is handled inside the pump that the transfer's
  // progress handler runs, and the close handler works inside that pump.
  void cancelInsidePumpIsSafe() {
    QtTaskDialog dialog(PushButtonSettings());
    QtMessagePump pump;
    int closes = 0;
    // Runs while the click on Stop is still on the call stack. If the nested pump destroyed the
    // window here, the button would vanish beneath its own event handling. The progress and
    // repaint calls that follow must also be harmless on a dialog that has just closed.
    dialog.OnDialogClose = [&](TaskDialog& sender) {
      ++closes;
      pump.ProcessMessages();
      sender.AdvanceProgress(50, 0);
      if (sender.WindowExists()) sender.InvalidateWindow();
    };
    dialog.Show();
    dialog.SetModalResult(0);
    QPushButton* stop = Find<QPushButton>(dialog, "button101");
    // The click is queued so that the pump delivers it. Naming the button as the timer's context
    // drops the click if the button is destroyed first.
    QTimer::singleShot(0, stop, [stop] { QTest::mouseClick(stop, Qt::LeftButton); });
    QCOMPARE(closes, 0);  // input waits for the pump

    pump.ProcessMessages();
    QCOMPARE(closes, 1);
    QCOMPARE(dialog.ModalResult(), 2);
    // After the cancel the result is 2, so the first condition is already false and the closed
    // window is not repainted.
    if (dialog.ModalResult() != 2 && dialog.WindowExists()) dialog.InvalidateWindow();
    pump.ProcessMessages();
    QVERIFY(!dialog.WindowExists());
    QCOMPARE(closes, 1);
  }

  void modalShowReturnsOnceAnswered_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("button") << "button100" << kGoResult;
    QTest::newRow("Esc") << "escape" << 2;
    QTest::newRow("close box") << "close" << 2;
  }

  void modalShowReturnsOnceAnswered() {
    QFETCH(QString, action);
    QFETCH(int, result);
    TaskDialogSettings settings = PushButtonSettings();
    settings.Modal = true;
    QtTaskDialog dialog(settings);
    CloseCounter counter;
    counter.Attach(dialog);
    bool visibleDuringShow = false;
    // Queued before Show because a modal Show does not return until the dialog is answered; the
    // timer fires inside the loop that Show runs. Visibility is noted in a variable here and
    // verified once Show is back.
    QTimer::singleShot(0, this, [&] {
      QWidget* window = dialog.Window();
      visibleDuringShow = window != nullptr && window->isVisible();
      if (action == "escape") {
        QTest::keyClick(window, Qt::Key_Escape);
      } else if (action == "close") {
        window->close();
      } else {
        QTest::mouseClick(window->findChild<QPushButton*>(action), Qt::LeftButton);
      }
    });

    dialog.Show();
    QVERIFY(visibleDuringShow);
    QCOMPARE(dialog.ModalResult(), result);
    QCOMPARE(counter.count, 1);
    // No pump is run by the test here: a modal Show must have destroyed its window by the time it
    // returns, whereas a non-modal close leaves that to the next pump.
    QVERIFY(!dialog.WindowExists());

    // Shown again, the dialog builds a fresh window.
    QTimer::singleShot(0, this, [&] { dialog.Window()->close(); });
    dialog.Show();
    QCOMPARE(counter.count, 2);
    QVERIFY(!dialog.WindowExists());
  }

  // One dialog with both options on is compared with one on the base settings, so each flag is
  // seen both set and absent.
  void windowOptions() {
    TaskDialogSettings settings = PushButtonSettings();
    settings.TopMost = true;
    settings.AllowMinimize = true;
    QtTaskDialog topMost(settings);
    topMost.Show();
    const Qt::WindowFlags flags = topMost.Window()->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));

    QtTaskDialog plain(PushButtonSettings());
    plain.Show();
    QVERIFY(!plain.Window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!plain.Window()->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));

    // Centred on the screen.
    const QRect screen = topMost.Window()->screen()->availableGeometry();
    // One pixel of slack allows for integer rounding when the window and the screen differ in odd
    // and even size.
    QVERIFY(qAbs(topMost.Window()->frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(topMost.Window()->frameGeometry().center().y() - screen.center().y()) <= 1);

    plain.SetDoubleBuffered(true);
    QVERIFY(plain.DoubleBuffered());
  }

  // A Width of 0 asks for the default body width of 360; any other value tested here, 385, is
  // taken as it is.
  void textWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    QTest::newRow("default") << 0 << 360;
    QTest::newRow("set") << 385 << 385;
  }

  void textWidth() {
    QFETCH(int, width);
    QFETCH(int, expected);
    TaskDialogSettings settings = PushButtonSettings();
    settings.Width = width;
    settings.Content.clear();
    // 80 times five characters makes 400, too long for one line at either width, so the label has
    // to wrap to satisfy the height check.
    for (int i = 0; i < 80; ++i) settings.Content += "word ";
    QtTaskDialog dialog(settings);
    dialog.Show();
    QCOMPARE(Find<QWidget>(dialog, "body")->width(), expected);
    QLabel* content = Find<QLabel>(dialog, "content");
    QVERIFY(content->width() <= expected);
    QVERIFY(content->height() > 3 * content->fontMetrics().height());  // wrapped
  }

  // Both rows set the same marked-up string. Rich text must show it without the tags, and plain
  // text must show the tags literally.
  void expanderTogglesCaptionAndLines_data() {
    QTest::addColumn<bool>("richText");
    QTest::addColumn<QString>("shown");
    QTest::newRow("rich text") << true << "Time remaining: 7 seconds";
    QTest::newRow("plain text") << false << "Time remaining: <b>7</b> seconds";
  }

  void expanderTogglesCaptionAndLines() {
    QFETCH(bool, richText);
    QFETCH(QString, shown);
    TaskDialogSettings settings = PushButtonSettings();
    settings.ExpandoVisible = true;
    settings.ExpandoShowText = "Show";
    settings.ExpandoHideText = "Hide";
    settings.ExpandoLines = "first";
    settings.ExpandoRichText = richText;
    QtTaskDialog dialog(settings);
    dialog.Show();
    auto* expander = Find<QToolButton>(dialog, "expander");
    auto* lines = Find<QLabel>(dialog, "expandoLines");
    QCOMPARE(expander->text(), QString("Show"));
    QVERIFY(!lines->isVisible());

    // Measured while collapsed, so the growth checked after the click can only come from the lines
    // being unfolded.
    const int collapsedHeight = dialog.Window()->height();
    QTest::mouseClick(expander, Qt::LeftButton);
    QCOMPARE(expander->text(), QString("Hide"));
    QVERIFY(lines->isVisible());
    QVERIFY(dialog.Window()->height() > collapsedHeight);

    dialog.SetExpandoLines("Time remaining: <b>7</b> seconds");
    QCOMPARE(dialog.ExpandoLines(), std::string("Time remaining: <b>7</b> seconds"));
    // The label hands back its source text, tags included. Running that through a document in the
    // matching mode gives the characters a user would read.
    QTextDocument rendered;
    if (richText) {
      rendered.setHtml(lines->text());
    } else {
      rendered.setPlainText(lines->text());
    }
    QCOMPARE(lines->textFormat(), richText ? Qt::RichText : Qt::PlainText);
    QCOMPARE(rendered.toPlainText(), shown);

    QTest::mouseClick(expander, Qt::LeftButton);
    QCOMPARE(expander->text(), QString("Show"));
    QVERIFY(!lines->isVisible());
  }

  void footerOpensOnlyWebLinks_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << "http://127.0.0.1:8080/fw_downloads.aspx" << true;
    QTest::newRow("https") << "https://updates.example/fw_downloads.aspx" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("relative") << "fw_downloads.aspx" << false;
    QTest::newRow("no host") << "http:///fw_downloads.aspx" << false;
  }

  void footerOpensOnlyWebLinks() {
    QFETCH(QString, link);
    QFETCH(bool, opened);
    // The handlers route links to recordUrl instead of the desktop. The schemes that must be
    // refused are registered too, so that opening one by mistake would be recorded and fail the
    // row. Handlers are global to the process, hence the unregistering at the end.
    for (const char* scheme : {"http", "https", "file", "javascript"}) {
      QDesktopServices::setUrlHandler(scheme, this, "recordUrl");
    }
    openedUrls_.clear();
    TaskDialogSettings settings = PushButtonSettings();
    settings.Footer = "Click <a href=\"" + link.toStdString() + "\">here</a>.";
    QtTaskDialog dialog(settings);
    CloseCounter counter;
    counter.Attach(dialog);
    dialog.Show();

    // Emitting the label's signal directly exercises the connected handler without having to find
    // the link's position for a mouse click.
    emit Find<QLabel>(dialog, "footer")->linkActivated(link);
    QCOMPARE(openedUrls_.size(), opened ? 1 : 0);
    if (opened) QCOMPARE(openedUrls_.front(), QUrl(link));
    QCOMPARE(counter.count, 0);  // the dialog stays open
    for (const char* scheme : {"http", "https", "file", "javascript"}) QDesktopServices::unsetUrlHandler(scheme);
  }

  // What a screen reader's press action does: the same as a click.
  void screenReaderPressesTheExpanderAndTheLink() {
    QDesktopServices::setUrlHandler("http", this, "recordUrl");
    openedUrls_.clear();
    TaskDialogSettings settings = PushButtonSettings();
    settings.ExpandoVisible = true;
    settings.Footer = "Click <a href=\"http://127.0.0.1:8080/fw_downloads.aspx\">here</a>.";
    QtTaskDialog dialog(settings);
    dialog.Show();
    QAccessibleInterface* expander = QAccessible::queryAccessibleInterface(Find<QToolButton>(dialog, "expander"));
    QAccessibleInterface* footer = QAccessible::queryAccessibleInterface(Find<QLabel>(dialog, "footer"));
    QVERIFY(expander != nullptr && footer != nullptr);
    QCOMPARE(expander->role(), QAccessible::Button);
    QVERIFY(expander->state().expandable && !expander->state().expanded);
    QCOMPARE(footer->role(), QAccessible::Link);
    QCOMPARE(footer->text(QAccessible::Name), QString("Click here."));

    expander->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(expander->state().expanded);
    QVERIFY(Find<QLabel>(dialog, "expandoLines")->isVisible());
    footer->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QDesktopServices::unsetUrlHandler("http");
    QCOMPARE(openedUrls_, QList<QUrl>{QUrl("http://127.0.0.1:8080/fw_downloads.aspx")});
  }

  // The factory hands out the base type, so the cast is what shows that the Qt dialog is behind
  // it; the title shows that the settings were passed on.
  void factoryMakesQtDialogs() {
    QtDialogFactory factory;
    std::unique_ptr<TaskDialog> dialog = factory.CreateTaskDialog(PushButtonSettings());
    QVERIFY(dynamic_cast<QtTaskDialog*>(dialog.get()) != nullptr);
    QCOMPARE(dialog->Settings().Title, std::string("Caption"));
  }

 private:
  // Filled by recordUrl and cleared at the start of each footer row, so a row counts only its own
  // links.
  QList<QUrl> openedUrls_;
};

}  // namespace tarnwell::test

// Supplies main with a QApplication, which widgets need. The class with Q_OBJECT is defined in a
// .cpp, so its moc output has to be included below it.
QTEST_MAIN(tarnwell::test::QtTaskDialogTest)
#include "QtTaskDialogTest.moc"
