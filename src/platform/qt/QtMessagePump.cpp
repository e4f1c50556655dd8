#include "platform/qt/QtMessagePump.h"

#include <QCoreApplication>
#include <QEvent>

namespace tarnwell {

void QtMessagePump::ProcessMessages() {
  QCoreApplication::processEvents();
  // The program never enters an event loop, and processEvents leaves alone a
  // deleteLater made outside any event handler (a dialog that closed itself
  // from the workflow's own code); deliver those too.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace tarnwell
