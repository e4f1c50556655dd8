#pragma once

#include <string>

namespace tarnwell {

// Zeroes bytes in a way the compiler may not drop, for buffers that held a password.
void WipeBytes(void* data, std::size_t size) noexcept;
// Zeroes what text holds and the spare room behind it, where a longer earlier
// value may have left its tail, and leaves it empty.
void WipeText(std::string& text) noexcept;
// Zeroes only the spare room behind text's value.
void WipeSpare(std::string& text) noexcept;

// A password held only in memory, wiped when it goes; it has no way to be
// printed, so it cannot end up in a log, a box or a report by accident.
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string value) : value_(std::move(value)) {}
  ~Secret();
  Secret(const Secret&) = default;
  Secret& operator=(const Secret& other);

  bool Empty() const noexcept { return value_.empty(); }
  // For the few places that hand it on: the SMTP client, the proxy, the
  // desktop's secret store.
  const char* Reveal() const noexcept { return value_.c_str(); }
  std::size_t Size() const noexcept { return value_.size(); }
  bool operator==(const Secret& other) const noexcept { return value_ == other.value_; }

 private:
  std::string value_;
};

}  // namespace tarnwell
