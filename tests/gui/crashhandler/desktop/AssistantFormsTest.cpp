// The assistants' forms on the offscreen platform: the address check, what
// Remember keeps, which forms may be skipped, Cancel stopping everything, and
// the saved report updated in place.
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <fstream>
#include <functional>
#include <sstream>

#include "crash/common/BugReportFile.h"
#include "crash/common/ReportLayout.h"
#include "crashhandler/desktop/Assistant.h"
#include "crashhandler/desktop/ContactForm.h"
#include "crashhandler/desktop/DetailsForm.h"
#include "crashhandler/desktop/ReportActions.h"
#include "crashhandler/desktop/ScrShotForm.h"

namespace tarnwell::test {

namespace {

// Acts on each modal window as it comes up, in order: step i gets the i-th
// modal window. Windows that come up after the script has run out are
// counted, so a test sees anything that should not have appeared.
class ModalScript {
 public:
  using Step = std::function<void(QWidget*)>;
  // The timer fires inside the event loop of a blocking modal window, which is how a step gets to
  // run at all. The script must therefore exist before the call that opens the first window.
  explicit ModalScript(std::deque<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }
  int Unexpected() const { return unexpected_; }
  QStringList Seen() const { return seen_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A window stays active over several polls, so the one handled last is passed over. One that
    // is not yet visible is left for a later poll, without being remembered.
    if (modal == nullptr || modal == last_ || !modal->isVisible()) return;
    last_ = modal;
    seen_ << modal->objectName();
    if (steps_.empty()) {
      ++unexpected_;
      // Without this the blocking call that opened the window would never return and the test
      // would hang instead of failing.
      modal->close();
      return;
    }
    // Taken off the queue before it runs, so the next new window gets the next step.
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(modal);
  }

  std::deque<Step> steps_;
  QTimer timer_;
  // Becomes null when the window is destroyed, so a later window that happens to get the same
  // address still counts as new.
  QPointer<QWidget> last_;
  int unexpected_ = 0;
  QStringList seen_;
};

// A missing or disabled button fails the test. QVERIFY2 returns from this function alone, though,
// so the caller carries on after the failure.
void Click(QWidget* form, const char* button) {
  auto* b = form->findChild<QPushButton*>(QLatin1String(button));
  QVERIFY2(b != nullptr && b->isEnabled(), button);
  QTest::mouseClick(b, Qt::LeftButton);
}

// The text is captured by value because the step runs long after this function has returned. It
// must be an address that the form accepts, or Continue stays disabled and Click fails.
ModalScript::Step FillContact(QString email) {
  return [email](QWidget* form) {
    form->findChild<QLineEdit*>(QStringLiteral("emailEdit"))->setText(email);
    Click(form, "continueButton");
  };
}

// The details must hold more than white space, since the form keeps Continue disabled otherwise.
ModalScript::Step FillDetails(QString details) {
  return [details](QWidget* form) {
    form->findChild<QPlainTextEdit*>(QStringLiteral("detailsMemo"))->setPlainText(details);
    Click(form, "continueButton");
  };
}

// Keeps the pointer and not a copy of the name, so the name must outlive the step; string literals
// do.
ModalScript::Step Press(const char* button) {
  return [button](QWidget* form) { Click(form, button); };
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts as RGB32, so the Indexed8 image expected from the screenshot form shows that the form
// converted it.
QImage SampleScreenshot() {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  return image;
}

// The exception class differs from the EOther report that the save tests put into the file first,
// so the two can be told apart afterwards. The call stacks section gives the tests a place before
// which the error details must appear.
std::string SampleReport() {
  namespace layout = reportlayout;
  return layout::HeaderLine(layout::kExceptionClass, "EIdHTTPProtocolException") +
         layout::HeaderLine(layout::kCount, "1") +
         layout::HeaderLine(layout::kChecksums, layout::FormatChecksums({1, 2, 3})) +
         layout::SectionLine("call stacks", "all threads") + "  0x0000000000401000  main\n";
}

// Sets an environment variable for a scope.
class EnvironmentGuard {
 public:
  // Records whether the variable was set apart from its value, because an unset variable and an
  // empty one both read as empty. The old value is read before it is overwritten. The name is kept
  // as a pointer and must outlive the guard.
  EnvironmentGuard(const char* name, const QString& value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
    old_ = qgetenv(name);
    qputenv(name, value.toUtf8());
  }
  ~EnvironmentGuard() {
    if (had_) {
      qputenv(name_, old_);
    } else {
      // Setting the empty old value instead would leave behind a variable that did not exist
      // before.
      qunsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, at the end of its own scope.
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};

}  // namespace

class AssistantFormsTest : public QObject {
  Q_OBJECT

 private slots:
  void emailCheckEnablesContinue_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no at") << "user.example.org" << false;
    QTest::newRow("no domain") << "user@" << false;
    QTest::newRow("no dot in domain") << "user@localhost" << false;
    QTest::newRow("space inside") << "us er@example.org" << false;
    QTest::newRow("two ats") << "a@b@example.org" << false;
    QTest::newRow("plain") << "user@example.org" << true;
    QTest::newRow("tag and subdomain") << "first.last+bugs@mail.example.co.uk" << true;
    // A blank at the end is tolerated, while the one inside the address above is not.
    QTest::newRow("trailing blank") << "user@example.org " << true;
  }
  void emailCheckEnablesContinue() {
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    QTemporaryDir folder;
    // The folder is new for each row, so no remembered address can enable Continue before anything
    // is typed.
    const ContactMemory memory(folder.path().toStdString());
    ContactForm form(QStringLiteral("Send Assistant"), memory);
    form.show();
    auto* cont = form.findChild<QPushButton*>(QStringLiteral("continueButton"));
    QVERIFY(!cont->isEnabled());
    // Sends single key presses, so the check runs as the text grows and its state after the last
    // character is what counts.
    QTest::keyClicks(form.findChild<QLineEdit*>(QStringLiteral("emailEdit")), typed);
    QCOMPARE(cont->isEnabled(), enabled);
  }

  // Three forms share one folder in turn: the first stores the contact, the second finds it and
  // unchecks Remember, and the third must come up empty. The inner scopes end each form before the
  // next one reads the file.
  void rememberKeepsTheContactAndUncheckedForgetsIt() {
    QTemporaryDir folder;
    const ContactMemory memory(folder.path().toStdString());
    {
      ContactForm form(QStringLiteral("Save Assistant"), memory);
      QVERIFY(!form.findChild<QCheckBox*>(QStringLiteral("rememberCheck"))->isChecked());
      form.findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText(QStringLiteral("Ada Lovelace"));
      form.findChild<QLineEdit*>(QStringLiteral("emailEdit"))->setText(QStringLiteral("ada@example.org"));
      form.findChild<QCheckBox*>(QStringLiteral("rememberCheck"))->setChecked(true);
      Click(&form, "continueButton");
    }
    struct stat st {};
    QCOMPARE(::stat(memory.File().c_str(), &st), 0);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600, which lets the
    // owner alone read and write the stored contact.
    QCOMPARE(st.st_mode & 0777, 0600U);
    {
      ContactForm form(QStringLiteral("Save Assistant"), memory);
      QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("nameEdit"))->text(), QStringLiteral("Ada Lovelace"));
      QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("emailEdit"))->text(), QStringLiteral("ada@example.org"));
      QVERIFY(form.findChild<QPushButton*>(QStringLiteral("continueButton"))->isEnabled());
      form.findChild<QCheckBox*>(QStringLiteral("rememberCheck"))->setChecked(false);
      Click(&form, "continueButton");
    }
    // Continuing with Remember unchecked removes the file itself and does not just empty it.
    QVERIFY(!std::filesystem::exists(memory.File()));
    ContactForm again(QStringLiteral("Save Assistant"), memory);
    QVERIFY(again.findChild<QLineEdit*>(QStringLiteral("emailEdit"))->text().isEmpty());
  }

  void eachFormHasItsHeadingAndSkipOnlyWhereAllowed_data() {
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<bool>("skip");
    QTest::newRow("contact") << 0 << "Contact Information" << false;
    QTest::newRow("details") << 1 << "Error Details" << true;
    QTest::newRow("screenshot") << 2 << "Screenshot Configuration" << false;
  }
  void eachFormHasItsHeadingAndSkipOnlyWhereAllowed() {
    QFETCH(int, form);
    QFETCH(QString, heading);
    QFETCH(bool, skip);
    QTemporaryDir folder;
    const ContactMemory memory(folder.path().toStdString());
    std::unique_ptr<AssistantForm> shown;
    if (form == 0) shown = std::make_unique<ContactForm>(QStringLiteral("Send Assistant"), memory);
    if (form == 1) shown = std::make_unique<DetailsForm>(QStringLiteral("Send Assistant"));
    if (form == 2) shown = std::make_unique<ScrShotForm>(QStringLiteral("Send Assistant"), SampleScreenshot());
    shown->show();
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));
    QCOMPARE(shown->windowTitle(), QStringLiteral("Send Assistant"));
    QCOMPARE(shown->findChild<QLabel*>(QStringLiteral("heading"))->text(), heading);
    QStringList captions;
    for (QPushButton* button : shown->findChildren<QPushButton*>()) {
      if (button->objectName() != "screenshotImage") captions << button->text();
    }
    QCOMPARE(captions, (QStringList{"Continue", "Skip", "Cancel"}));
    QCOMPARE(shown->findChild<QPushButton*>(QStringLiteral("skipButton"))->isEnabled(), skip);
    if (form == 2) {
      QTRY_COMPARE(QApplication::focusWidget(), shown->findChild<QPushButton*>(QStringLiteral("continueButton")));
      QVERIFY(shown->findChild<QCheckBox*>(QStringLiteral("attachCheck"))->isChecked());
      auto* scrShot = static_cast<ScrShotForm*>(shown.get());
      QCOMPARE(scrShot->Image().format(), QImage::Format_Indexed8);
    }
  }

  void detailsAreRequired() {
    DetailsForm form(QStringLiteral("Save Assistant"));
    auto* cont = form.findChild<QPushButton*>(QStringLiteral("continueButton"));
    QVERIFY(!cont->isEnabled());
    // Spaces and line breaks alone do not count as details.
    form.findChild<QPlainTextEdit*>(QStringLiteral("detailsMemo"))->setPlainText(QStringLiteral("  \n "));
    QVERIFY(!cont->isEnabled());
    form.findChild<QPlainTextEdit*>(QStringLiteral("detailsMemo"))->setPlainText(QStringLiteral("Clicked Update"));
    QVERIFY(cont->isEnabled());
  }

  void cancelOnAnyFormStopsTheAssistant_data() {
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("contact") << 0;
    QTest::newRow("details") << 1;
    QTest::newRow("screenshot") << 2;
  }
  // Cuts the script off at the form to be cancelled. With cancelAt 1, for example, the steps are
  // contact and Cancel, and the screenshot step is dropped. If the assistant went on after Cancel,
  // its next form would find no step and be counted as unexpected.
  void cancelOnAnyFormStopsTheAssistant() {
    QFETCH(int, cancelAt);
    QTemporaryDir folder;
    const ContactMemory memory(folder.path().toStdString());
    std::deque<ModalScript::Step> steps{FillContact(QStringLiteral("ada@example.org")),
                                        FillDetails(QStringLiteral("x")), Press("continueButton")};
    // Replaces the step that would have continued from this form, and the resize then removes
    // those after it.
    steps[static_cast<std::size_t>(cancelAt)] = Press("cancelButton");
    steps.resize(static_cast<std::size_t>(cancelAt) + 1);
    ModalScript script(std::move(steps));
    QVERIFY(!RunAssistant(crashsettings::SendAssis, memory, SampleScreenshot(), nullptr));
    QCOMPARE(script.Unexpected(), 0);
  }

  // Cancel leaves the bug report file alone and asks for no file; Continue
  // puts the output into the same report of the file, in place.
  void saveUpdatesTheReportInPlaceOrNothingWhenCancelled() {
    QTemporaryDir folder;
    const std::filesystem::path base = folder.path().toStdString();
    const auto earlier = SaveBugReport({base}, "bugreport.txt", "exception class    : EOther\n", 512000);
    const auto saved = SaveBugReport({base}, "bugreport.txt", SampleReport(), 512000);
    QVERIFY(earlier && saved);
    const std::string before = ReadAll(saved->file);
    ReportActions actions(
        ReportContext{"tarnwell-updater", saved->report, saved->file, base / "user", "support@dolvin.example", {}},
        QImage());
    {
      ModalScript script({FillContact(QStringLiteral("ada@example.org")), Press("cancelButton")});
      QVERIFY(!actions.Save(nullptr));
      QCOMPARE(script.Unexpected(), 0);
      QCOMPARE(ReadAll(saved->file), before);
    }
    const QString chosen = folder.filePath(QStringLiteral("chosen.txt"));
    ModalScript script({FillContact(QStringLiteral("ada@example.org")),
                        FillDetails(QStringLiteral("Step one\n\nStep two")), [chosen](QWidget* dialog) {
                          auto* files = qobject_cast<QFileDialog*>(dialog);
                          QVERIFY(files != nullptr);
                          // Typed, as a user would: selectFile() keeps the proposed
                          // name while the name edit has the focus.
                          auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                          QVERIFY(name != nullptr);
                          name->setText(chosen);
                          static_cast<QDialog*>(files)->accept();
                        }});
    QVERIFY(actions.Save(nullptr));
    QCOMPARE(script.Unexpected(), 0);
    const auto reports = SplitBugReports(ReadAll(saved->file));
    QCOMPARE(reports.size(), 2U);
    QCOMPARE(QString::fromStdString(reports[0]), QStringLiteral("exception class    : EOther"));
    const std::string& updated = reports[1];
    QVERIFY(SameReport(updated, actions.Report()));
    QCOMPARE(reportlayout::HeaderValue(updated, "count"), std::optional<std::string>("1"));
    QCOMPARE(reportlayout::HeaderValue(updated, "contact email"), std::optional<std::string>("ada@example.org"));
    QVERIFY(updated.find("-- error details --\n  Step one\n  \n  Step two\n-- call stacks") != std::string::npos);
    QVERIFY(SameReport(ReadAll(chosen.toStdString()), updated));
  }

  // The file dialog lets the bug report file itself be chosen; Save refuses
  // it and asks again, so the reports it keeps stay. The file proposed lies
  // in the user's documents folder, else the home folder.
  void saveRefusesTheBugReportFileAndProposesTheUsersFolder() {
    QTemporaryDir folder;
    const std::filesystem::path base = folder.path().toStdString();
    const QString home = folder.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    // Points the lookup of the documents folder into the temporary folder. The configuration
    // folder has to move too, since the user's own settings there could name a documents folder
    // elsewhere.
    const EnvironmentGuard homeGuard("HOME", home);
    const EnvironmentGuard configGuard("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    // No Documents folder exists yet, so the home folder is proposed; once it is created below, it
    // takes precedence.
    QCOMPARE(ProposedSaveFolder(), home);
    const QString documents = home + QStringLiteral("/Documents");
    QVERIFY(QDir().mkpath(documents));
    QCOMPARE(ProposedSaveFolder(), documents);

    const auto earlier = SaveBugReport({base}, "bugreport.txt", "exception class    : EOther\n", 512000);
    const auto saved = SaveBugReport({base}, "bugreport.txt", SampleReport(), 512000);
    QVERIFY(earlier && saved);
    ReportActions actions(
        ReportContext{"tarnwell-updater", saved->report, saved->file, base / "user", "support@dolvin.example", {}},
        QImage());
    const QString bugReportFile = QString::fromStdString(saved->file.string());
    const QString chosen = folder.filePath(QStringLiteral("chosen.txt"));
    QStringList proposed;
    QString refusal;
    // Builds a step that notes the file the dialog proposes and then enters another. The list is
    // held by reference and must outlive the script, while the file name is copied into the step.
    const auto choose = [&proposed](const QString& file) {
      return [&proposed, file](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(files != nullptr);
        // Read before the name is typed, since typing replaces the proposal.
        proposed << files->selectedFiles().value(0);
        // The bug report file exists, so the dialog would otherwise ask about overwriting it. That
        // question would be one more modal window and take the step meant for the refusal.
        files->setOption(QFileDialog::DontConfirmOverwrite);
        // Typed, as a user would: selectFile() loses a new name while the
        // dialog still reads its folder.
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        name->setText(file);
        static_cast<QDialog*>(files)->accept();
      };
    };
    // Five windows in order: contact, details, the file dialog with the forbidden file, the
    // refusal, and the file dialog again. The forms are not asked a second time after the refusal.
    ModalScript script({FillContact(QStringLiteral("ada@example.org")), FillDetails(QStringLiteral("x")),
                        choose(bugReportFile),
                        [&refusal](QWidget* dialog) {
                          auto* box = qobject_cast<QMessageBox*>(dialog);
                          QVERIFY(box != nullptr);
                          refusal = box->text();
                          box->button(QMessageBox::Ok)->click();
                        },
                        choose(chosen)});
    QVERIFY(actions.Save(nullptr));
    QCOMPARE(script.Unexpected(), 0);
    QCOMPARE(proposed.value(0), documents + QStringLiteral("/tarnwell-updater-bugreport.txt"));
    QCOMPARE(refusal, QStringLiteral("That is the bug report file itself, which holds the report already."));
    // Both reports must still be there, which shows that the refused choice did not overwrite the
    // file.
    const auto reports = SplitBugReports(ReadAll(saved->file));
    QCOMPARE(reports.size(), 2U);
    QCOMPARE(QString::fromStdString(reports[0]), QStringLiteral("exception class    : EOther"));
    // The saved copy is the updated report with a line break added at its end.
    QCOMPARE(QString::fromStdString(ReadAll(chosen.toStdString())), QString::fromStdString(actions.Report() + "\n"));
  }
};

}  // namespace tarnwell::test

QTEST_MAIN(tarnwell::test::AssistantFormsTest)
#include "AssistantFormsTest.moc"
