/*
 * Builds text in a buffer inside the object and sends it to a descriptor with plain write calls.
 * Text that does not fit is cut without a sign. The last byte of the buffer is never written and
 * stays zero, which keeps Text() terminated.
 */
#pragma once

// Text for the signal handler, which may not allocate or call stdio.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crash/common/ReportLayout.h"

namespace tarnwell {

// A fixed-size text builder that never allocates, for the signal handler.
class SignalText {
 public:
  const char* Text() const noexcept { return buffer_; }

  void Add(const char* text) noexcept {
    while (text != nullptr && *text != '\0' && length_ + 1 < sizeof buffer_) buffer_[length_++] = *text++;
  }
  // Digits are produced lowest first and copied in reverse. The value 7 with width 2 gives "07"; a
  // number wider than width is not cut, and 20 digits hold the largest value.
  void AddNumber(std::uint64_t value, int width) noexcept {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0 && n < 20);
    for (int pad = n; pad < width; ++pad) Add("0");
    while (n > 0 && length_ + 1 < sizeof buffer_) buffer_[length_++] = digits[--n];
  }
  // Short labels are padded with spaces and long ones cut, so the values line up.
  void AddLabel(std::string_view label) noexcept {
    for (std::size_t i = 0; i < reportlayout::kLabelWidth; ++i) {
      if (length_ + 1 >= sizeof buffer_) return;
      buffer_[length_++] = i < label.size() ? label[i] : ' ';
    }
    Add(": ");
  }
  void WriteTo(int fd) const noexcept {
    std::size_t done = 0;
    while (done < length_) {
      const ssize_t n = ::write(fd, buffer_ + done, length_ - done);
      // An interrupted write is repeated and a partial one goes on from done; any other failure
      // ends the output.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  void AddHex(std::uint64_t value) noexcept {
    char digits[17];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xf];
      value >>= 4;
    } while (value != 0);
    Add("0x");
    while (n > 0 && length_ + 1 < sizeof buffer_) buffer_[length_++] = digits[--n];
  }

 private:
  char buffer_[4096] = {};
  std::size_t length_ = 0;
};

}  // namespace tarnwell
