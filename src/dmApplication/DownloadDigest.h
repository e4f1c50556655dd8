#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/SignatureCrypto.h"

namespace tarnwell {

// The BLAKE2b-512 of a download's file, taken on a thread of its own from the
// bytes as they land: it reads them back through the file's own handle while
// they are still in the page cache. The transfer's thread only receives and
// writes, and the signature check after the transfer has nothing left to read.
class DownloadDigest {
 public:
  // Reads up to size bytes at offset of the file; 0 at its end. Called on
  // the digest's thread, never while a Reset runs.
  using ReadAt = std::function<std::size_t(std::uint64_t offset, char* data, std::size_t size)>;

  // Throws EFirmwareVerification when the library cannot start a digest.
  explicit DownloadDigest(ReadAt read);
  ~DownloadDigest();
  DownloadDigest(const DownloadDigest&) = delete;
  DownloadDigest& operator=(const DownloadDigest&) = delete;

  // The file now holds its bytes [0, length). Cheap: the thread is woken only
  // once a piece worth reading has landed.
  void Landed(std::uint64_t length) noexcept;
  // Stops the thread, runs cut (which may change the file), and starts the
  // digest again from byte zero over the file's first length bytes.
  void Reset(std::uint64_t length, const std::function<void()>& cut);
  // The digest of the file's bytes [0, length), once the thread has read
  // them; the object is spent afterwards. Throws what the thread met: the
  // file's EReadError, or EFirmwareVerification when the library failed.
  std::array<std::uint8_t, 64> Finish(std::uint64_t length);

 private:
  void Start();
  void Stop() noexcept;
  void Run() noexcept;

  ReadAt read_;
  std::optional<Blake2b512> hash_;
  std::atomic<std::uint64_t> landed_{0};
  std::uint64_t lastWake_ = 0;  // the writer's own
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable caughtUp_;
  std::uint64_t hashed_ = 0;
  bool stop_ = false;
  bool finishing_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace tarnwell
