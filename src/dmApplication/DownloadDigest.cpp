#include "dmApplication/DownloadDigest.h"

#include <algorithm>
#include <vector>

#include "dmApplication/FirmwareVerificationError.h"
#include "platform/FileStream.h"

namespace tarnwell {

namespace {

// Read back in pieces this large, and woken once one has landed: few reads,
// and the bytes still warm in the cache.
constexpr std::uint64_t kPiece = 1 << 20;

[[noreturn]] void LibraryFailed() { throw EFirmwareVerification("the signature library failed"); }

}  // namespace

DownloadDigest::DownloadDigest(ReadAt read) : read_(std::move(read)) {
  try {
    hash_.emplace();
  } catch (const ECryptoFailure&) {
    LibraryFailed();
  }
  Start();
}

DownloadDigest::~DownloadDigest() { Stop(); }

void DownloadDigest::Start() {
  stop_ = false;
  finishing_ = false;
  thread_ = std::thread([this] { Run(); });
}

void DownloadDigest::Stop() noexcept {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void DownloadDigest::Landed(std::uint64_t length) noexcept {
  landed_.store(length, std::memory_order_release);
  if (length - lastWake_ < kPiece) return;
  lastWake_ = length;
  // Taken and released, so that the thread cannot miss the wake between its
  // look at landed_ and its wait.
  { const std::lock_guard lock(mutex_); }
  wake_.notify_one();
}

void DownloadDigest::Reset(std::uint64_t length, const std::function<void()>& cut) {
  Stop();
  cut();
  try {
    hash_.emplace();
  } catch (const ECryptoFailure&) {
    LibraryFailed();
  }
  hashed_ = 0;
  failure_ = nullptr;
  lastWake_ = 0;
  landed_.store(length, std::memory_order_release);
  Start();
  Landed(length);
}

std::array<std::uint8_t, 64> DownloadDigest::Finish(std::uint64_t length) {
  landed_.store(length, std::memory_order_release);
  {
    std::unique_lock lock(mutex_);
    finishing_ = true;
    wake_.notify_one();
    caughtUp_.wait(lock, [&] { return failure_ || hashed_ >= length; });
  }
  Stop();
  if (failure_) std::rethrow_exception(failure_);
  try {
    return hash_->Final();
  } catch (const ECryptoFailure&) {
    LibraryFailed();
  }
}

void DownloadDigest::Run() noexcept {
  try {
    std::vector<char> buffer(kPiece);
    for (;;) {
      std::uint64_t from = 0;
      std::uint64_t to = 0;
      {
        std::unique_lock lock(mutex_);
        // Only a whole piece is worth a read, until the end is asked for.
        wake_.wait(lock, [&] {
          const std::uint64_t landed = landed_.load(std::memory_order_acquire);
          return stop_ || landed >= hashed_ + kPiece || (finishing_ && landed > hashed_);
        });
        if (stop_) return;
        from = hashed_;
        to = landed_.load(std::memory_order_acquire);
      }
      while (from < to) {
        const std::size_t got = read_(from, buffer.data(), static_cast<std::size_t>(std::min(kPiece, to - from)));
        if (got == 0) throw EReadError("Stream read error: the file holds less than was written to it");
        hash_->Update(buffer.data(), got);
        from += got;
        const std::lock_guard lock(mutex_);
        hashed_ = from;
        if (stop_) return;
      }
      caughtUp_.notify_all();
    }
  } catch (const ECryptoFailure&) {
    const std::lock_guard lock(mutex_);
    try {
      LibraryFailed();
    } catch (...) {
      failure_ = std::current_exception();
    }
  } catch (...) {
    const std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
  }
  caughtUp_.notify_all();
}

}  // namespace tarnwell
