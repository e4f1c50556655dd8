#include "crash/FreezeWatchdog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <pthread.h>


namespace tarnwell {

namespace {

const QEvent::Type kPing = static_cast<QEvent::Type>(QEvent::registerEventType());

// Lives in the GUI thread and counts the pings it handles there.
class PingReceiver : public QObject {
 public:
  PingReceiver(std::atomic<std::uint64_t>& handled, std::atomic<bool>& pending)
      : handled_(handled), pending_(pending) {}

  bool event(QEvent* e) override {
    if (e->type() != kPing) return QObject::event(e);
    handled_.fetch_add(1);
    pending_.store(false);
    return true;
  }

 private:
  std::atomic<std::uint64_t>& handled_;
  std::atomic<bool>& pending_;
};

}  // namespace

FreezeWatchdog::FreezeWatchdog(std::chrono::milliseconds timeout, std::function<bool()> report,
                               std::function<bool()> busy)
    : timeout_(timeout),
      report_(std::move(report)),
      busy_(std::move(busy)),
      receiver_(std::make_unique<PingReceiver>(handled_, pingPending_)),
      thread_([this] { Run(); }) {}

FreezeWatchdog::~FreezeWatchdog() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FreezeWatchdog::Run() {
  pthread_setname_np(pthread_self(), "freeze watch");
  using Clock = std::chrono::steady_clock;
  const auto interval = std::clamp(timeout_ / 10, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
  std::uint64_t lastCount = handled_.load();
  auto lastChange = Clock::now();
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, interval, [this] { return stop_; })) {
    if (!pingPending_.exchange(true)) {
      // Qt takes the event over.
      QCoreApplication::postEvent(receiver_.get(), std::make_unique<QEvent>(kPing).release());
    }
    const std::uint64_t count = handled_.load();
    if (count != lastCount || busy_()) {
      lastCount = count;
      lastChange = Clock::now();
      continue;
    }
    if (Clock::now() - lastChange < timeout_) continue;
    lock.unlock();
    const bool goOn = report_();
    lock.lock();
    if (!goOn) return;
    lastCount = handled_.load();
    lastChange = Clock::now();
  }
}

}  // namespace tarnwell
