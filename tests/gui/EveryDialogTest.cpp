// Every dialog of the program and of its crash handler, shown alone on the
// offscreen platform: what each key gives, and the one icon of its picture.
#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>

#include "crashhandler/desktop/ContactForm.h"
#include "crashhandler/desktop/DetailsForm.h"
#include "crashhandler/desktop/ErrorBox.h"
#include "crashhandler/desktop/ScrShotForm.h"
#include "crashhandler/desktop/SendProgressBox.h"
#include "dmApplication/DialogDesigns.h"
#include "platform/qt/ProxySignInDialog.h"
#include "platform/qt/QtMessagePump.h"
#include "platform/qt/QtTaskDialog.h"

namespace tarnwell::test {

namespace {

using Drive = std::function<void(QWidget*)>;

// One dialog, shown until it closes; drive runs with its window on screen and
// must close it if the keys did not.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual void Run(const Drive& drive) = 0;
  // What the dialog ended with, once closed.
  virtual QString Result() const { return {}; }
};

class TaskSubject : public Subject {
 public:
  explicit TaskSubject(TaskDialogSettings settings) : dialog_(std::move(settings)) {}
  void Run(const Drive& drive) override {
    if (dialog_.Settings().Modal) {
      QTimer::singleShot(0, [&] { drive(dialog_.Window()); });
      dialog_.Show();
      return;
    }
    dialog_.Show();
    dialog_.SetModalResult(0);  // as the workflow does
    drive(dialog_.Window());
    QtMessagePump().ProcessMessages();
  }
  QString Result() const override { return QStringLiteral("result %1").arg(dialog_.ModalResult()); }

 private:
  QtTaskDialog dialog_;
};

// A QDialog run by exec(); result tells how it ended.
template <typename D>
class ExecSubject : public Subject {
 public:
  template <typename... Args>
  explicit ExecSubject(std::function<QString(const D&)> result, Args&&... args)
      : dialog_(std::forward<Args>(args)...), result_(std::move(result)) {}
  D& Dialog() { return dialog_; }
  void Run(const Drive& drive) override {
    QTimer::singleShot(0, &dialog_, [&] { drive(&dialog_); });
    dialog_.exec();
  }
  QString Result() const override { return result_ ? result_(dialog_) : QString(); }

 private:
  D dialog_;
  std::function<QString(const D&)> result_;
};

class WaitBoxSubject : public Subject {
 public:
  void Run(const Drive& drive) override {
    box_.show();
    drive(&box_);
  }

 private:
  PleaseWaitBox box_;
};

// Sending holds at its first stage until the keys are done.
class SendProgressSubject : public Subject {
 public:
  void Run(const Drive& drive) override {
    std::promise<void> release;
    std::future<void> released = release.get_future();
    QTimer::singleShot(0, &box_, [&] {
      drive(&box_);
      release.set_value();
    });
    box_.Run([&](const StageReport& report) {
      report(SendStage::Connecting);
      released.wait();
      return true;
    });
  }

 private:
  SendProgressBox box_;
};

QString FormResultText(AssistantForm::Result result) {
  switch (result) {
    case AssistantForm::Result::Continue: return QStringLiteral("Continue");
    case AssistantForm::Result::Skip: return QStringLiteral("Skip");
    case AssistantForm::Result::Cancel: break;
  }
  return QStringLiteral("Cancel");
}

QImage SampleScreenshot() {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  return image;
}

const ContactMemory kNoMemory{std::filesystem::path()};

std::unique_ptr<Subject> MakeSubject(const QString& name) {
  const QString assistant = QStringLiteral("Send Assistant");
  if (name == "download") {
    return std::make_unique<TaskSubject>(
        DownloadDialogDesign(DownloadsPageUrl("http://127.0.0.1:8080/downloads/getfile.aspx?md5=")));
  }
  if (name == "exists") return std::make_unique<TaskSubject>(ExistsDialogDesign());
  if (name == "silent") return std::make_unique<TaskSubject>(SilentPromptDesign());
  if (name == "running") return std::make_unique<TaskSubject>(AlreadyRunningDesign());
  if (name == "full box") {
    return std::make_unique<ExecSubject<ErrorBox>>(
        [](const ErrorBox& box) {
          switch (box.Choice()) {
            case UserChoice::Restart: return QStringLiteral("Restart");
            case UserChoice::Close: return QStringLiteral("Close");
            default: return QStringLiteral("Continue");
          }
        },
        QStringLiteral("tarnwell-updater"), QStringLiteral("HTTP/1.1 500 Internal Server Error"),
        QStringLiteral("the report"));
  }
  if (name == "simple box" || name == "failure box") {
    auto subject = std::make_unique<ExecSubject<QMessageBox>>(nullptr);
    if (name == "simple box") {
      PrepareSimpleBox(subject->Dialog(), QStringLiteral("tarnwell-updater"), QStringLiteral("Field is read-only"));
    } else {
      PrepareFailureBox(subject->Dialog(), QStringLiteral("tarnwell-updater"),
                        QStringLiteral("A problem occurred sending the bug report."));
    }
    return subject;
  }
  if (name == "proxy sign-in") {
    return std::make_unique<ExecSubject<ProxySignInDialog>>(
        [](const ProxySignInDialog& dialog) {
          return dialog.result() == QDialog::Accepted ? QStringLiteral("Accepted") : QStringLiteral("Rejected");
        },
        ProxyCredentialsRequest{{"gateway.corp.example", 3128}, "", false, false});
  }
  if (name == "wait box") return std::make_unique<WaitBoxSubject>();
  if (name == "send progress") return std::make_unique<SendProgressSubject>();
  if (name == "contact form") {
    return std::make_unique<ExecSubject<ContactForm>>(
        [](const ContactForm& form) { return FormResultText(form.FormResult()); }, assistant, kNoMemory);
  }
  if (name == "details form") {
    return std::make_unique<ExecSubject<DetailsForm>>(
        [](const DetailsForm& form) { return FormResultText(form.FormResult()); }, assistant);
  }
  return std::make_unique<ExecSubject<ScrShotForm>>(
      [](const ScrShotForm& form) {
        const bool attached = form.FormResult() == AssistantForm::Result::Continue && form.Attach();
        return FormResultText(form.FormResult()) + (attached ? QStringLiteral(", attached") : QString());
      },
      assistant, SampleScreenshot());
}

QString NameOf(const QWidget* widget) {
  if (widget == nullptr) return QStringLiteral("none");
  if (!widget->objectName().isEmpty()) return widget->objectName();
  const auto* button = qobject_cast<const QAbstractButton*>(widget);
  return button != nullptr ? button->text() : QString::fromLatin1(widget->metaObject()->className());
}

// Keys as written in the table: Qt's names ("Shift+Tab", "Alt+N"), or text
// in double quotes, typed as it stands.
void Type(QWidget* target, const QString& keys) {
  if (keys.startsWith('"')) {
    QTest::keyClicks(target, keys.mid(1, keys.size() - 2));
    return;
  }
  const QKeyCombination key = QKeySequence::fromString(keys)[0];
  QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

QStringList SplitKeys(const QString& keys) {
  QStringList tokens;
  static const QRegularExpression token(QStringLiteral("\"[^\"]*\"|\\S+"));
  for (auto it = token.globalMatch(keys); it.hasNext();) tokens << it.next().captured();
  return tokens;
}

// Where the picture holds one of the style's message icons, at any size a
// dialog may draw it; the icon's own opaque pixels must match.
int IconsIn(const QImage& picture, QStyle* style) {
  const QImage shot = picture.convertToFormat(QImage::Format_ARGB32);
  int found = 0;
  for (const QStyle::StandardPixmap kind : {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion,
                                            QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical}) {
    QSet<int> sizes;  // an icon gives its nearest size for one it lacks
    for (const int size : {16, 24, 32, 48}) {
      const QImage icon = style->standardIcon(kind).pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
      if (sizes.contains(icon.width())) continue;
      sizes.insert(icon.width());
      QList<QPoint> opaque;
      for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
          if (qAlpha(icon.pixel(x, y)) == 255) opaque << QPoint(x, y);
        }
      }
      if (opaque.size() < icon.width() * icon.height() / 4) continue;
      for (int top = 0; top + icon.height() <= shot.height(); ++top) {
        for (int left = 0; left + icon.width() <= shot.width(); ++left) {
          bool same = true;
          for (const QPoint& p : opaque) {
            if (shot.pixel(left + p.x(), top + p.y()) != icon.pixel(p)) {
              same = false;
              break;
            }
          }
          if (same) ++found;
        }
      }
    }
  }
  return found;
}

}  // namespace

class EveryDialogTest : public QObject {
  Q_OBJECT

 public slots:
  void recordUrl(const QUrl& url) { events_ << QStringLiteral("opened ") + url.toString(); }

 private slots:
  void initTestCase() {
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "recordUrl");
    // The screenshot form opens its image with xdg-open; here that opens nothing.
    QVERIFY(bin_.isValid());
    QFile opener(bin_.filePath(QStringLiteral("xdg-open")));
    QVERIFY(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\nexit 0\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", bin_.path().toUtf8() + ':' + qgetenv("PATH"));
  }

  void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

  // What each key gives: the buttons it pressed and links it opened, then how
  // the dialog ended, or where the focus is while it stays open.
  void keys_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("outcome");
    const auto row = [](const char* dialog, const char* keys, const char* outcome) {
      QTest::addRow("%s: %s", dialog, keys) << dialog << keys << outcome;
    };
    // The focus starts on the only button.
    row("download", "Return", "pressed button100; closed, result 2");
    row("download", "Escape", "closed, result 2");
    row("download", "Shift+Tab Return", "pressed expander; open, focus expander, expanded");
    row("download", "Shift+Tab Space Space", "pressed expander; pressed expander; open, focus expander");
    row("download", "Tab Return", "opened http://127.0.0.1:8080/fw_downloads.aspx; open, focus footer");
    row("download", "Tab Tab Tab", "open, focus button100");
    row("download", "Shift+Tab Shift+Tab Shift+Tab", "open, focus button100");
    // The focus starts on the first command link; the arrows move between them.
    row("exists", "Return", "pressed button100; closed, result 1");
    row("exists", "Space", "pressed button100; closed, result 1");
    row("exists", "Down Return", "pressed button101; closed, result 4");
    row("exists", "Down Down Return", "pressed button102; closed, result 2");
    row("exists", "Down Down Down Up Return", "pressed button101; closed, result 4");
    row("exists", "Tab Tab Shift+Tab Return", "pressed button101; closed, result 4");
    row("exists", "Escape", "closed, result 2");
    row("silent", "Return", "pressed button6; closed, result 6");
    row("silent", "Alt+N", "pressed button7; closed, result 7");
    row("silent", "Alt+Y", "pressed button6; closed, result 6");
    row("silent", "Tab Return", "pressed button7; closed, result 7");
    row("silent", "Escape", "closed, result 7");
    row("running", "Return", "pressed button1; closed, result 1");
    row("running", "Escape", "closed, result 1");
    // The focus starts on Continue Application; Enter presses the focused button.
    row("full box", "Return", "pressed continueButton; closed, Continue");
    row("full box", "Escape", "closed, Continue");
    row("full box", "Tab Return", "pressed restartButton; closed, Restart");
    row("full box", "Tab Tab Return", "pressed closeButton; closed, Close");
    row("full box", "Shift+Tab Return", "pressed showButton; open, focus showButton");
    row("full box", "Tab Tab Tab", "open, focus mailButton");
    row("simple box", "Return", "pressed &OK; closed");
    row("simple box", "Alt+O", "pressed &OK; closed");
    row("simple box", "Escape", "pressed &OK; closed");
    row("failure box", "Return", "pressed OK; closed");
    // The focus starts on the user name; OK waits for one.
    row("proxy sign-in", "Return", "open, focus userName");
    row("proxy sign-in", "\"ada\" Tab \"pass\" Return", "pressed okButton; closed, Accepted");
    row("proxy sign-in", "\"ada\" Tab Tab Space", "pressed remember; open, focus remember");
    row("proxy sign-in", "\"ada\" Alt+R", "pressed remember; open, focus remember");
    row("proxy sign-in", "Alt+P", "open, focus password");
    row("proxy sign-in", "Alt+P Alt+U", "open, focus userName");
    row("proxy sign-in", "Tab Tab Tab Return", "pressed cancelButton; closed, Rejected");
    row("proxy sign-in", "Escape", "closed, Rejected");
    row("wait box", "Escape", "open, focus none");
    row("send progress", "Escape", "open, focus none");
    // The focus starts on the name; Continue waits for an address.
    row("contact form", "Return", "open, focus nameEdit");
    row("contact form", "Tab \"ada@example.org\" Return", "pressed continueButton; closed, Continue");
    row("contact form", "Shift+Tab Return", "pressed cancelButton; closed, Cancel");
    row("contact form", "Tab Tab Space", "pressed rememberCheck; open, focus rememberCheck");
    row("contact form", "Escape", "closed, Cancel");
    // Enter in the memo is a new line; Tab leaves it.
    row("details form", "\"It hung\" Return", "open, focus detailsMemo");
    row("details form", "\"It hung\" Tab Return", "pressed continueButton; closed, Continue");
    row("details form", "\"It hung\" Tab Tab Return", "pressed skipButton; closed, Skip");
    row("details form", "Escape", "closed, Cancel");
    // The focus starts on Continue; Skip is disabled.
    row("screenshot form", "Return", "pressed continueButton; closed, Continue, attached");
    row("screenshot form", "Tab Return", "pressed cancelButton; closed, Cancel");
    row("screenshot form", "Tab Tab Space Return", "pressed attachCheck; pressed continueButton; closed, Continue");
    row("screenshot form", "Tab Tab Tab Space", "pressed screenshotImage; open, focus screenshotImage");
    row("screenshot form", "Tab Tab Tab Return", "pressed screenshotImage; open, focus screenshotImage");
  }

  void keys() {
    QFETCH(QString, dialog);
    QFETCH(QString, keys);
    QFETCH(QString, outcome);
    events_.clear();
    std::unique_ptr<Subject> subject = MakeSubject(dialog);
    bool closedByKeys = false;
    subject->Run([&](QWidget* window) {
      const bool active = QTest::qWaitForWindowActive(window);
      for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        connect(button, &QAbstractButton::clicked, this, [this, button] { events_ << "pressed " + NameOf(button); });
      }
      for (const QString& key : SplitKeys(keys)) {
        if (!active || !window->isVisible()) break;
        QWidget* focus = QApplication::focusWidget();
        Type(focus != nullptr ? focus : window, key);
        // A mnemonic presses its button as an animated click.
        const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
        const auto released = [&] {
          return std::none_of(buttons.begin(), buttons.end(), [](const QAbstractButton* b) { return b->isDown(); });
        };
        if (!QTest::qWaitFor(released)) events_ << QStringLiteral("a button stays down");
      }
      closedByKeys = !window->isVisible();
      if (!closedByKeys) {
        QString open = "open, focus " + NameOf(QApplication::focusWidget());
        if (const auto* lines = window->findChild<QLabel*>(QStringLiteral("expandoLines"));
            lines && lines->isVisible()) {
          open += QStringLiteral(", expanded");
        }
        events_ << open;
        window->close();
      }
      if (!active) events_ << QStringLiteral("never active");
    });
    if (closedByKeys) {
      const QString result = subject->Result();
      events_ << (result.isEmpty() ? QStringLiteral("closed") : QStringLiteral("closed, ") + result);
    }
    QCOMPARE(events_.join(QStringLiteral("; ")), outcome);
  }

  // Each dialog's picture, kept with the artefacts: the icons the dialog's
  // design gives it, once each.
  void icons_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<int>("icons");
    for (const char* dialog : {"download", "exists", "silent", "running", "full box", "simple box", "failure box"}) {
      QTest::newRow(dialog) << dialog << 1;
    }
    for (const char* dialog :
         {"wait box", "send progress", "contact form", "details form", "screenshot form", "proxy sign-in"}) {
      QTest::newRow(dialog) << dialog << 0;
    }
  }

  void icons() {
    QFETCH(QString, dialog);
    QFETCH(int, icons);
    std::unique_ptr<Subject> subject = MakeSubject(dialog);
    QImage picture;
    QStyle* style = nullptr;
    subject->Run([&](QWidget* window) {
      picture = window->grab().toImage();
      style = window->style();
      window->close();
    });
    QVERIFY(!picture.isNull());
    const QString folder = QStringLiteral(TARNWELL_ARTEFACT_DIR);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(picture.save(folder + "/dialog-" + QString(dialog).replace(' ', '-') + ".png"));
    QCOMPARE(IconsIn(picture, style), icons);
  }

 private:
  QStringList events_;
  QTemporaryDir bin_;
};

}  // namespace tarnwell::test

QTEST_MAIN(tarnwell::test::EveryDialogTest)
#include "EveryDialogTest.moc"
