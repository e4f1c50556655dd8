#include "crashhandler/RequestHandler.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <new>
#include <thread>

#include "crash/common/BugReportFile.h"
#include "crash/common/ClassFilter.h"
#include "crash/common/CrashSettings.h"
#include "crash/common/Placeholder.h"
#include "crash/common/ReportLayout.h"
#include "crashhandler/desktop/ErrorBox.h"
#include "crashhandler/desktop/ReportActions.h"
#include "crashhandler/desktop/Screenshot.h"
#include "crashhandler/mail/MailConfig.h"
#include "crashhandler/mail/MailRoutes.h"
#include "crashhandler/report/ReportBuilder.h"
#include "crashhandler/report/TracedProcess.h"
#include "crashhandler/terminal/TerminalBoxes.h"
#include "crashhandler/terminal/TerminalReportActions.h"
#include "platform/terminal/TerminalSession.h"
#include "utils/SafeText.h"

namespace tarnwell {

namespace {

// A report that is ready within this time shows no wait box: it would only flicker.
constexpr int kWaitBoxDelayMs = 400;

std::vector<std::string> SplitClassNames(const char* joined) {
  std::vector<std::string> names;
  std::string current;
  for (const char* c = joined; *c != '\0'; ++c) {
    if (*c == ',') {
      names.push_back(std::move(current));
      current.clear();
    } else {
      current += *c;
    }
  }
  if (!current.empty()) names.push_back(std::move(current));
  return names;
}

// Where a mail goes and how, from the crash mail configuration as it reads
// when the box opens; the routes themselves are made when a mail is sent.
struct MailTarget {
  std::string recipient;
  std::function<std::vector<std::unique_ptr<MailRoute>>()> makeRoutes;
};

MailTarget ConfiguredMail(MailSettings mail, const std::filesystem::path& perUserFolder) {
  std::string recipient = mail.recipient;
  return {std::move(recipient), [mail = std::move(mail), perUserFolder] { return MailRoutes(mail, perUserFolder); }};
}

// A job in the terminal's background that sets the terminal's mode or reads
// from it is stopped, and with it the program, which shares its process
// group, until the user brings the job back: in a silent run nobody will.
bool TerminalInForeground() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (isatty(fd) == 1 && tcgetpgrp(fd) != getpgrp()) return false;
  }
  return true;
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const std::string chosen = platform != nullptr ? platform : "";
  if (chosen.starts_with("offscreen") || chosen.starts_with("minimal")) return false;
  if (chosen.starts_with("wayland")) return Set("WAYLAND_DISPLAY");
  if (chosen.starts_with("xcb")) return Set("DISPLAY");
  return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

RequestHandler::RequestHandler(pid_t program, int link, std::filesystem::path programPath,
                               const ReportSections& sections, std::vector<std::filesystem::path> reportFolders,
                               std::filesystem::path perUserFolder)
    : program_(program),
      link_(link),
      programPath_(std::move(programPath)),
      sections_(sections),
      reportFolders_(std::move(reportFolders)),
      perUserFolder_(std::move(perUserFolder)) {}

RequestHandler::~RequestHandler() = default;

UserChoice RequestHandler::AskInTerminal(TerminalSession& terminal, const crashsettings::FilterGroup& group,
                                         const std::string& title, const std::string& boxText,
                                         const std::string& report, const std::optional<std::filesystem::path>& file,
                                         MailSettings mailSettings, const std::function<void()>& boxShown) {
  // Held across the prompts, so that Ctrl+C between them reaches no process
  // on the terminal; the program waiting for the answer would die of it.
  const TerminalSession::InputScope input(terminal);
  // From here on the terminal waits for the user.
  boxShown();
  if (group.ShowCfg == crashsettings::BoxKind::SimpleBox) {
    RunTerminalSimpleBox(terminal, title, boxText);
    return UserChoice::Close;
  }
  MailTarget mail = ConfiguredMail(std::move(mailSettings), perUserFolder_);
  TerminalReportActions actions(ReportContext{programPath_.stem().string(), report, file, perUserFolder_,
                                              std::move(mail.recipient), std::move(mail.makeRoutes)},
                                terminal);
  return RunTerminalErrorBox(terminal, title, boxText, actions);
}

bool RequestHandler::EnsureApplication() {
  if (!DisplayAvailable()) return false;
  if (!application_) application_ = std::make_unique<QApplication>(argc_, argv_);
  return true;
}

std::string RequestHandler::BuildReportHere(const CrashRequest& request) {
  try {
    // Stopping every thread of the program is the pause while the report is built.
    TracedProcess process(program_);
    return BuildReport(request, process, sections_, programPath_.string());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // Whatever the process or the system held, the box and a report still come.
    return UnreadProcessReport(request, programPath_.string(), e.what());
  } catch (...) {
    return UnreadProcessReport(request, programPath_.string(), "unknown failure");
  }
}

std::string RequestHandler::BuildReportWithWaitBox(const CrashRequest& request) {
  QEventLoop loop;
  std::string report;
  std::exception_ptr failure;
  std::thread builder([&] {
    // Out of memory, say: told on this thread, where it can be answered.
    try {
      report = BuildReportHere(request);
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  PleaseWaitBox wait;
  QTimer::singleShot(kWaitBoxDelayMs, &wait, [&wait] { wait.show(); });
  loop.exec();
  builder.join();
  if (failure) std::rethrow_exception(failure);
  return report;
}

UserChoice RequestHandler::Handle(const CrashRequest& request, const std::function<void()>& boxShown) {
  const std::string appName = programPath_.stem().string();
  const std::string message = FailureMessage(request);
  const std::string title = Expand(crashsettings::TitleBar, "%appname%", appName);
  // The boxes go where the program showed its dialogs. Without a word from
  // it (a failure before it chose), a display if there is one. A terminal
  // that another job holds is no place to ask: then stderr, as without one.
  const bool inTerminal = request.frontEnd == BoxFrontEnd::Terminal && TerminalInForeground();
  const bool display =
      (request.frontEnd == BoxFrontEnd::Desktop || request.frontEnd == BoxFrontEnd::NotChosen) && EnsureApplication();
  const std::unique_ptr<TerminalSession> terminal = inTerminal ? TerminalSession::ForStandardStreams() : nullptr;
  const auto& group =
      request.kind == FailureKind::Freeze ? crashsettings::Gn : ChooseFilterGroup(SplitClassNames(request.classNames));
  const std::string boxText =
      request.kind == FailureKind::Freeze ? message : Expand(crashsettings::ExceptMsg, "%exceptMsg%", message);

  // Now, while the program's windows are still there.
  static_assert(crashsettings::ScrShotAppOnly, "only the program's own windows are captured");
  const QImage screenshot = display && !group.NoScrShot ? CaptureProcessWindows(program_) : QImage();

  // Read before the report, so that a refused file is told in it.
  MailSettings mailSettings = LoadMailSettings(MailConfigPath());
  std::optional<SavedBugReport> saved;
  std::string report;
  if (!group.NoBugRep) {
    if (terminal && crashsettings::PlWaitBox) terminal->Write(std::string(crashsettings::PlWaitBoxText) + "\n");
    report = display && crashsettings::PlWaitBox ? BuildReportWithWaitBox(request) : BuildReportHere(request);
    if (!mailSettings.refusal.empty()) {
      report =
          reportlayout::WithHeaderItem(report, reportlayout::kMailConfiguration, "refused: " + mailSettings.refusal);
    }
    if (crashsettings::AutoSave && !report.empty()) {
      saved =
          SaveBugReport(reportFolders_, std::string(crashsettings::BugRepFile), report, crashsettings::BugRepFileSize);
    }
    if (saved) report = saved->report;
  }

  if (terminal) {
    return AskInTerminal(*terminal, group, title, boxText, report, saved ? std::optional(saved->file) : std::nullopt,
                         std::move(mailSettings), boxShown);
  }
  if (!display) {
    std::cerr << SafeText(title + ": " + boxText) << '\n';
    if (saved) std::cerr << "Bug report: " << SafeText(saved->file.string()) << '\n';
    std::cerr.flush();
    return UserChoice::Close;
  }
  // The program says nothing while it waits; anything readable is its end.
  QSocketNotifier programEnded(link_, QSocketNotifier::Read);
  if (group.ShowCfg == crashsettings::BoxKind::SimpleBox) {
    QMessageBox simple;
    PrepareSimpleBox(simple, QString::fromStdString(title), QString::fromStdString(boxText));
    QObject::connect(&programEnded, &QSocketNotifier::activated, &simple, &QMessageBox::reject);
    // Runs inside exec(), once the box is up.
    QTimer::singleShot(0, &simple, boxShown);
    simple.exec();
    return UserChoice::Close;
  }
  MailTarget mail = ConfiguredMail(std::move(mailSettings), perUserFolder_);
  ReportActions actions(ReportContext{appName, report, saved ? std::optional(saved->file) : std::nullopt,
                                      perUserFolder_, std::move(mail.recipient), std::move(mail.makeRoutes)},
                        screenshot);
  ErrorBox box(QString::fromStdString(title), QString::fromStdString(boxText), QString::fromStdString(report),
               &actions);
  QObject::connect(&programEnded, &QSocketNotifier::activated, &box, [&box] { box.done(QDialog::Rejected); });
  QTimer::singleShot(0, &box, boxShown);
  box.exec();
  return box.Choice();
}

}  // namespace tarnwell
