// The dialogs of the update check as the Qt task dialog draws them:
// every text, button, option and result.
#include <QCommandLinkButton>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>

#include "DialogProbe.h"
#include "dmApplication/DialogDesigns.h"
#include "platform/qt/QtMessagePump.h"

namespace tarnwell::test {
namespace {

const std::string kService = "http://127.0.0.1:8080/downloads/getfile.aspx?md5=";

// Lets the data rows name a design by a plain string. Any name other than these three gives the
// silent prompt.
TaskDialogSettings Design(const QString& name) {
  if (name == "download") return DownloadDialogDesign(DownloadsPageUrl(kService));
  if (name == "exists") return ExistsDialogDesign();
  if (name == "running") return AlreadyRunningDesign();
  return SilentPromptDesign();
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The first link target in a piece of rich text, as a label renders it.
QString FirstLinkTarget(const QString& html) {
  // Parsing the text as a document finds the link as Qt itself reads it, so the tests do not
  // depend on how the markup is written. Fragments are runs of equal formatting, and the first
  // that is an anchor holds the target. Text without a link gives an empty string.
  QTextDocument document;
  document.setHtml(html);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().isAnchor()) return it.fragment().charFormat().anchorHref();
    }
  }
  return {};
}

void SaveGrab(QWidget* window, const char* name) {
  const QString folder = QStringLiteral(TARNWELL_ARTEFACT_DIR);
  QVERIFY(QDir().mkpath(folder));
  QVERIFY(window->grab().save(folder + "/" + name));
}

// The search also returns hidden buttons, which are left out here. The expander is a button too,
// but it does not answer the dialog, so it is skipped to keep the counts to the answers.
QList<QAbstractButton*> VisibleButtons(QWidget* window) {
  QList<QAbstractButton*> buttons;
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (button->isVisible() && button->objectName() != "expander") buttons.append(button);
  }
  return buttons;
}

}  // namespace

class DialogDesignsTest : public QObject {
  Q_OBJECT

 public slots:
  // Has to be a slot, because the URL handler is registered by object and method name and calls it
  // through Qt's meta object system.
  void recordUrl(const QUrl& url) { openedUrls_.append(url); }

 private slots:
  // Qt Test calls this after each test function and each data row, when the dialog of that run is
  // already gone. Pending events are processed first, so that a window waiting for its deletion is
  // not counted as left over.
  void cleanup() {
    QtMessagePump().ProcessMessages();
    QCOMPARE(LiveTaskWindows(), 0);
  }

  void downloadDialogShowsItsDesign() {
    QtTaskDialog dialog(Design("download"));
    dialog.Show();  // non-modal: returns at once
    QWidget* window = dialog.Window();
    QVERIFY(window != nullptr && window->isVisible());

    QCOMPARE(window->windowTitle(), QString("Tarnwell Updater"));
    // The instruction's information icon is the main one: drawn once.
    QVERIFY(!Find<QLabel>(dialog, "mainIcon")->pixmap().isNull());
    QCOMPARE(Find<QLabel>(dialog, "instruction")->text(), QString("Downloading Firmware"));
    QVERIFY(Find<QLabel>(dialog, "instruction")->font().pointSizeF() >
            Find<QLabel>(dialog, "content")->font().pointSizeF());
    QCOMPARE(Find<QLabel>(dialog, "content")->text(),
             QString("A new version of the firmware has been found and is being downloaded. Depending on the speed "
                     "of your Internet connection this can take some time. Please wait while downloading."));
    QCOMPARE(Find<QWidget>(dialog, "body")->width(), 360);

    const QList<QAbstractButton*> buttons = VisibleButtons(window);
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.front()->objectName(), QString("button100"));
    QCOMPARE(buttons.front()->text(), QString("  Cancel Download  "));

    auto* bar = Find<QProgressBar>(dialog, "progressBar");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);

    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!window->isModal());

    QWidget* header = Find<QWidget>(dialog, "header");
    QVERIFY(header->autoFillBackground());
    QCOMPARE(header->palette().color(QPalette::Window), QColor(Qt::white));

    auto* footer = Find<QLabel>(dialog, "footer");
    QTextDocument footerText;
    footerText.setHtml(footer->text());
    QCOMPARE(footerText.toPlainText(), QString("Click here to visit our downloads page."));
    QCOMPARE(FirstLinkTarget(footer->text()), QString("http://127.0.0.1:8080/fw_downloads.aspx"));

    auto* expander = Find<QToolButton>(dialog, "expander");
    auto* lines = Find<QLabel>(dialog, "expandoLines");
    QCOMPARE(expander->text(), QString("More information"));
    QVERIFY(!lines->isVisible());
    QCOMPARE(lines->textFormat(), Qt::RichText);
    SaveGrab(window, "download-dialog.png");

    QTest::mouseClick(expander, Qt::LeftButton);
    QCOMPARE(expander->text(), QString("Less information"));
    QVERIFY(lines->isVisible());
    QCOMPARE(lines->text(), QString("Estimated time remaining: unknown"));
    dialog.SetExpandoLines("Time remaining: 2 minutes, 5 seconds");
    dialog.SetProgressPosition(25);
    SaveGrab(window, "download-dialog-expanded.png");
  }

  // A click on "here" opens the downloads page; the download goes on.
  void downloadFooterOpensTheDownloadsPage() {
    // Sends http links to recordUrl, so the test opens no browser and can see which address was
    // asked for.
    QDesktopServices::setUrlHandler("http", this, "recordUrl");
    openedUrls_.clear();
    QtTaskDialog dialog(Design("download"));
    CloseCounter closes;
    closes.Attach(dialog);
    dialog.Show();
    auto* footer = Find<QLabel>(dialog, "footer");
    // Raises the signal that a click on the link would, which saves finding the link's position
    // within the label.
    emit footer->linkActivated(FirstLinkTarget(footer->text()));
    // The handler applies to the whole process. It is removed before the checks because a failed
    // check returns at once and would leave it in place for the tests that follow.
    QDesktopServices::unsetUrlHandler("http");

    QCOMPARE(openedUrls_, QList<QUrl>{QUrl(Text(DownloadsPageUrl(kService)))});
    // Following the link neither closes nor hides the dialog, so the download can go on behind it.
    QCOMPARE(closes.count, 0);
    QVERIFY(dialog.Window()->isVisible());
  }

  void existsDialogShowsItsDesign() {
    QtTaskDialog dialog(Design("exists"));
    InspectModal(dialog, [&](QWidget* window) {
      QCOMPARE(window->windowTitle(), QString("Tarnwell Updater"));
      QVERIFY(window->isModal());
      QVERIFY(!window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
      QVERIFY(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
      QVERIFY(!Find<QLabel>(dialog, "mainIcon")->pixmap().isNull());
      QCOMPARE(Find<QLabel>(dialog, "instruction")->text(), QString("Latest firmware already downloaded"));
      QCOMPARE(Find<QLabel>(dialog, "content")->text(),
               QString("There is already a copy of the latest firmware file downloaded. What would you like to do?"));
      QCOMPARE(Find<QWidget>(dialog, "body")->width(), 385);
      QVERIFY(Find<QProgressBar>(dialog, "progressBar") == nullptr);
      QVERIFY(Find<QLabel>(dialog, "footer") == nullptr);
      QVERIFY(!Find<QWidget>(dialog, "buttonBar")->isVisible());

      QCOMPARE(VisibleButtons(window).size(), 3);
      const struct {
        const char* name;
        const char* caption;
        const char* note;
      } links[] = {
          {"button100", "Run existing firmware file",
           "Run the firmware file that already exists on your computer from the last update you ran."},
          {"button101", "Redownload firmware file",
           "Redownload the latest firmware file, launching the file after download completes."},
          {"button102", "Cancel", "Don't run or redownload the firmware file. Close the Tarnwell Updater."},
      };
      int previousTop = -1;
      for (const auto& expected : links) {
        auto* link = Find<QCommandLinkButton>(dialog, expected.name);
        QVERIFY2(link != nullptr, expected.name);
        QCOMPARE(link->text(), QString(expected.caption));
        QCOMPARE(link->description(), QString(expected.note));
        const int top = link->mapTo(window, QPoint(0, 0)).y();
        QVERIFY(top > previousTop);  // top to bottom in this order
        previousTop = top;
      }
      SaveGrab(window, "exists-dialog.png");
    });
  }

  void silentPromptShowsItsDesign() {
    QtTaskDialog dialog(Design("silent"));
    InspectModal(dialog, [&](QWidget* window) {
      QCOMPARE(window->windowTitle(), QString("Information"));
      QVERIFY(window->isModal());
      QVERIFY(!Find<QLabel>(dialog, "mainIcon")->pixmap().isNull());
      QVERIFY(Find<QLabel>(dialog, "instruction") == nullptr);
      QCOMPARE(Find<QLabel>(dialog, "content")->text(),
               QString("A new firmware update is available for your Dolvin product. Would you like to download it "
                       "now?"));
      QCOMPARE(VisibleButtons(window).size(), 2);
      auto* yes = Find<QPushButton>(dialog, "button6");
      auto* no = Find<QPushButton>(dialog, "button7");
      QCOMPARE(yes->text(), QString("&Yes"));
      QCOMPARE(no->text(), QString("&No"));
      // Enter therefore means Yes, which the results rows confirm by pressing it.
      QVERIFY(yes->isDefault());
      QVERIFY(!no->isDefault());
      SaveGrab(window, "silent-prompt.png");
    });
  }

  void alreadyRunningShowsItsDesign() {
    QtTaskDialog dialog(Design("running"));
    InspectModal(dialog, [&](QWidget* window) {
      QCOMPARE(window->windowTitle(), QString("Tarnwell Updater"));
      QVERIFY(window->isModal());
      QCOMPARE(Find<QLabel>(dialog, "content")->text(), QString("An update check is already running."));
      QCOMPARE(VisibleButtons(window).size(), 1);
      auto* ok = Find<QPushButton>(dialog, "button1");
      QCOMPARE(ok->text(), QString("OK"));
      QVERIFY(ok->isDefault());
      SaveGrab(window, "already-running.png");
    });
  }

  // The same button number can mean different things: button100 gives Cancel in the download
  // dialog but runs the existing file in the other. The action is either a button's object name or
  // one of the words escape, enter, close and complete.
  void results_data() {
    QTest::addColumn<QString>("design");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("download: Cancel Download") << "download"
                                               << "button100" << kResultCancel;
    QTest::newRow("download: Esc") << "download"
                                   << "escape" << kResultCancel;
    QTest::newRow("download: close box") << "download"
                                         << "close" << kResultCancel;
    // Reaching the end closes the dialog without the user, and its separate result tells this
    // apart from a cancelled download.
    QTest::newRow("download: 100 percent") << "download"
                                           << "complete" << kResultSelfClosed;
    QTest::newRow("exists: run existing") << "exists"
                                          << "button100" << kResultRunExisting;
    QTest::newRow("exists: redownload") << "exists"
                                        << "button101" << kResultRedownload;
    QTest::newRow("exists: Cancel") << "exists"
                                    << "button102" << kResultCancel;
    QTest::newRow("exists: Esc") << "exists"
                                 << "escape" << kResultCancel;
    QTest::newRow("exists: close box") << "exists"
                                       << "close" << kResultCancel;
    QTest::newRow("silent: Yes") << "silent"
                                 << "button6" << kResultYes;
    QTest::newRow("silent: No") << "silent"
                                << "button7" << kResultNo;
    QTest::newRow("silent: Enter takes the default") << "silent"
                                                     << "enter" << kResultYes;
    // Escape counts as No here, while the close box in the next row gives Cancel, so the two are
    // not interchangeable.
    QTest::newRow("silent: Esc") << "silent"
                                 << "escape" << kResultNo;
    QTest::newRow("silent: close box") << "silent"
                                       << "close" << kResultCancel;
    QTest::newRow("running: OK") << "running"
                                 << "button1" << kResultOk;
    // With OK as the sole button, Escape gives the same result as pressing it.
    QTest::newRow("running: Esc") << "running"
                                  << "escape" << kResultOk;
  }

  // Performs one action on one design and checks the result, the number of close notifications and
  // the window's state. Modal and non-modal dialogs need the action at different moments but share
  // the checks.
  void results() {
    QFETCH(QString, design);
    QFETCH(QString, action);
    QFETCH(int, result);
    QtTaskDialog dialog(Design(design));
    CloseCounter closes;
    closes.Attach(dialog);
    const auto act = [&] {
      QWidget* window = dialog.Window();
      if (action == "escape") {
        QTest::keyClick(window, Qt::Key_Escape);
      } else if (action == "enter") {
        QTest::keyClick(window, Qt::Key_Return);
      } else if (action == "close") {
        window->close();
      } else if (action == "complete") {
        // Reaches 100 percent in a single step, which has to close the dialog by itself.
        dialog.AdvanceProgress(100, 0);
      } else {
        QTest::mouseClick(window->findChild<QAbstractButton*>(action), Qt::LeftButton);
      }
    };

    if (dialog.Settings().Modal) {
      // Queued before Show(), because that call does not return until the dialog has been
      // answered. The captured references stay valid, since the action runs during the call.
      QTimer::singleShot(0, this, act);  // answered from inside the modal loop
      dialog.Show();
    } else {
      dialog.Show();
      // Clears the result first, so the value checked below must come from the action.
      dialog.SetModalResult(0);  // as the workflow does right after showing
      // Any position other than 0 will do: it makes the return to 0 checked below visible.
      dialog.SetProgressPosition(60);
      act();
    }

    QCOMPARE(dialog.ModalResult(), result);
    QCOMPARE(closes.count, 1);
    // The result must already be set when the close notification arrives, since a handler may read
    // it there.
    QCOMPARE(closes.resultAtClose, result);
    if (action != "close") QCOMPARE(dialog.ProgressPosition(), 0);  // the close box leaves the bar alone
    const QWidget* window = dialog.Window();
    // The window may have been deleted already or just hidden, and both count as closed.
    QVERIFY(window == nullptr || !window->isVisible());
  }

 private:
  // Runs the checks from inside the modal loop, then closes the window
  // whatever they found, so that a failed check cannot leave Show() waiting.
  void InspectModal(QtTaskDialog& dialog, const std::function<void(QWidget*)>& checks) {
    bool inspected = false;
    QTimer::singleShot(0, this, [&] {
      QWidget* window = dialog.Window();
      if (window == nullptr) return;
      checks(window);
      // Set even when a check has failed, because a failed check returns from the checks function
      // alone. The flag tells whether the checks ran at all, and the failure itself is recorded by
      // Qt Test.
      inspected = true;
      window->close();
    });
    dialog.Show();
    // Without this, a dialog that closed before the timer fired would pass with none of its checks
    // made.
    QVERIFY(inspected);
  }

  // One test object serves all the test functions, so the list outlasts each of them and is
  // cleared before it is used.
  QList<QUrl> openedUrls_;
};

}  // namespace tarnwell::test

QTEST_MAIN(tarnwell::test::DialogDesignsTest)
#include "DialogDesignsTest.moc"
