// Shows one dialog of the program or of its crash handler on the display,
// alone, until it is answered: for the cases that read what a screen reader
// hears. The wait box and the sending box, which go by themselves, stay until
// the process is ended.
//
//   tarnwell-dialog-gallery DIALOG
// DIALOG: download, exists, silent, running, full-box, simple-box, wait-box,
// send-progress, contact-form, details-form, screenshot-form. The download
// dialog shows its bar at 25 percent and "Time remaining: 7 seconds".
#include <QApplication>
#include <QImage>
#include <QMessageBox>

#include <cstdlib>
#include <future>
#include <iostream>
#include <string>

#include "crashhandler/desktop/ContactForm.h"
#include "crashhandler/desktop/DetailsForm.h"
#include "crashhandler/desktop/ErrorBox.h"
#include "crashhandler/desktop/ScrShotForm.h"
#include "crashhandler/desktop/SendProgressBox.h"
#include "dmApplication/DialogDesigns.h"
#include "platform/qt/ProxySignInDialog.h"
#include "platform/qt/QtTaskDialog.h"

namespace tarnwell {
namespace {

int ShowTaskDialog(TaskDialogSettings settings) {
  QtTaskDialog dialog(std::move(settings));
  if (dialog.Settings().Modal) {
    dialog.Show();
    return EXIT_SUCCESS;
  }
  // exit, not quit: quit would first close the window that is closing.
  dialog.OnDialogClose = [](TaskDialog&) { QCoreApplication::exit(EXIT_SUCCESS); };
  dialog.Show();
  dialog.SetModalResult(0);
  dialog.SetProgressPosition(25);
  dialog.SetExpandoLines("Time remaining: 7 seconds");
  return QApplication::exec();
}

int Show(const std::string& name) {
  const QString app = QStringLiteral("tarnwell-updater");
  const QString assistant = QStringLiteral("Send Assistant");
  const ContactMemory noMemory{std::filesystem::path()};
  if (name == "download") {
    return ShowTaskDialog(DownloadDialogDesign(DownloadsPageUrl("http://127.0.0.1:8080/downloads/getfile.aspx?md5=")));
  }
  if (name == "exists") return ShowTaskDialog(ExistsDialogDesign());
  if (name == "silent") return ShowTaskDialog(SilentPromptDesign());
  if (name == "running") return ShowTaskDialog(AlreadyRunningDesign());
  if (name == "full-box") {
    ErrorBox box(app, QStringLiteral("HTTP/1.1 500 Internal Server Error"), QStringLiteral("the report"));
    box.exec();
  } else if (name == "simple-box") {
    QMessageBox box;
    PrepareSimpleBox(box, app, QStringLiteral("Field is read-only"));
    box.exec();
  } else if (name == "wait-box") {
    PleaseWaitBox box;
    box.show();
    return QApplication::exec();
  } else if (name == "send-progress") {
    SendProgressBox box;
    box.Run([](const StageReport& report) {
      report(SendStage::Connecting);
      std::promise<void>().get_future().wait();
      return true;
    });
  } else if (name == "contact-form") {
    ContactForm form(assistant, noMemory);
    form.exec();
  } else if (name == "details-form") {
    DetailsForm form(assistant);
    form.exec();
  } else if (name == "screenshot-form") {
    QImage screenshot(64, 48, QImage::Format_RGB32);
    screenshot.fill(Qt::darkCyan);
    ScrShotForm form(assistant, screenshot);
    form.exec();
  } else if (name == "proxy-sign-in") {
    ProxySignInDialog dialog({{"gateway.corp.example", 3128}, "", false, false});
    dialog.exec();
  } else {
    std::cerr << "no dialog " << name << '\n';
    return 2;
  }
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace tarnwell

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: tarnwell-dialog-gallery DIALOG\n";
    return 2;
  }
  return tarnwell::Show(argv[1]);
}
