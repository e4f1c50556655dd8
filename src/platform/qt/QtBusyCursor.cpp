#include "platform/BusyCursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace tarnwell {
namespace {

// Nesting depth of BeginBusyCursor; GUI thread only, so no lock.
int busyCount = 0;

bool HaveGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

bool HourglassOnTop() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr && cursor->shape() == Qt::WaitCursor;
}

}  // namespace

bool IsDefaultCursorShown() {
  // Without an application there is no cursor to change; the count alone
  // says whether the hourglass would be up.
  if (!HaveGuiApplication()) return busyCount <= 0;
  return !HourglassOnTop();
}

void BeginBusyCursor() {
  if (IsDefaultCursorShown()) {
    busyCount = 0;
    // Qt's override cursors form a stack: push one entry for however deep
    // the nesting goes, so one restore takes it down again.
    if (HaveGuiApplication()) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  }
  ++busyCount;
}

void EndBusyCursor() {
  if (busyCount <= 0) return;
  --busyCount;
  // Our hourglass is the entry we pushed; when another cursor lies on top of
  // it, popping would take down that one instead.
  if (busyCount == 0 && HaveGuiApplication() && HourglassOnTop()) {
    QGuiApplication::restoreOverrideCursor();
  }
}

}  // namespace tarnwell
