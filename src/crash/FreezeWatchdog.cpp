/*
 * Detects a stalled GUI thread by posting a private event to an object living there and telling
 * the watch when the event loop delivers it. The receiver is built first and holds only a
 * reference to the still empty optional. The watch is filled in afterwards, so its pings have a
 * target from the start.
 */
#include "crash/FreezeWatchdog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <pthread.h>

namespace tarnwell {

namespace {

// Registered at run time, so the number cannot clash with Qt's own events or other registered
// ones.
const QEvent::Type kPing = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives in the GUI thread and tells of the pings it handles there.
class PingReceiver : public QObject {
 public:
  explicit PingReceiver(std::optional<FreezeWatch>& watch) : watch_(watch) {}

  bool event(QEvent* e) override {
    if (e->type() != kPing) return QObject::event(e);
    if (watch_) watch_->PingHandled();
    return true;
  }

 private:
  std::optional<FreezeWatch>& watch_;
};

}  // namespace

FreezeWatchdog::FreezeWatchdog(std::chrono::milliseconds timeout, std::function<bool()> report,
                               std::function<bool()> busy)
    : receiver_(std::make_unique<PingReceiver>(watch_)) {
  // The ping callback keeps this, so the object must stay at its address while the watch exists.
  watch_.emplace(timeout, FreezeWatch::Calls{
                              [this] {
                                // Qt takes the event over.
                                QCoreApplication::postEvent(receiver_.get(), std::make_unique<QEvent>(kPing).release());
                                return true;
                              },
                              std::move(report), std::move(busy),
                              [] { pthread_setname_np(pthread_self(), "freeze watch"); }});
}

// Ends the watch while the receiver still exists; a ping still queued is discarded by Qt when the
// receiver is destroyed.
FreezeWatchdog::~FreezeWatchdog() { watch_.reset(); }

}  // namespace tarnwell
