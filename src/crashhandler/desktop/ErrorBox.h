#pragma once

#include <QDialog>
#include <QString>

#include "crash/common/CrashRequest.h"

class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace tarnwell {

class ReportActions;

// The full error box: the failure's message, the six buttons of the
// configuration ("Continue Application" focused), and the bug report, hidden
// until "Show Bug Report" opens it inside the box. Closing the box by its
// close box or Esc counts as Continue. Widgets a test touches are named.
class ErrorBox : public QDialog {
 public:
  // actions: what "Mail Bug Report" and "Save Bug Report" run; without
  // them those two buttons do nothing.
  ErrorBox(const QString& title, const QString& message, const QString& report, ReportActions* actions = nullptr,
           QWidget* parent = nullptr);

  // What the user chose; Continue until a button ends the box.
  UserChoice Choice() const noexcept { return choice_; }

 private:
  void End(UserChoice choice);
  void ShowReport();
  void SaveReport();
  void MailReport();
  void RestoreFocus();

  ReportActions* actions_;
  QPushButton* focused_ = nullptr;
  QPlainTextEdit* reportView_ = nullptr;
  UserChoice choice_ = UserChoice::Continue;
};

// Makes box the simple box of filter 1: the message, the executable's name
// as title and the single button "&OK".
void PrepareSimpleBox(QMessageBox& box, const QString& title, const QString& message);

// Makes box the warning that Save or Mail failed: the message, which may hold
// a mail server's reply, as plain text, and OK.
void PrepareFailureBox(QMessageBox& box, const QString& title, const QString& message);

// "Please wait a moment...", titled "Information": shown while a report is
// built, once building has taken long enough to be seen.
class PleaseWaitBox : public QDialog {
 public:
  explicit PleaseWaitBox(QWidget* parent = nullptr);

 protected:
  void reject() override {}  // nothing to cancel: the report is built either way
};

}  // namespace tarnwell
