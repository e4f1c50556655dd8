/*
 * Zeroes the storage of passwords before a string gives it up or reuses it.
 */
#include "utils/Secret.h"

namespace tarnwell {

void WipeBytes(void* data, std::size_t size) noexcept {
  // Writes through volatile must be carried out, even when nothing reads the bytes again.
  volatile unsigned char* bytes = static_cast<unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

void WipeText(std::string& text) noexcept {
  // Growing within the capacity never reallocates.
  text.resize(text.capacity());
  WipeBytes(text.data(), text.size());
  text.clear();
}

void WipeSpare(std::string& text) noexcept {
  const std::size_t size = text.size();
  text.resize(text.capacity());
  WipeBytes(text.data() + size, text.size() - size);
  text.resize(size);
}

Secret::~Secret() { WipeText(value_); }

Secret& Secret::operator=(const Secret& other) {
  if (this != &other) {
    // Wiped first, since the assignment may free the old buffer or cover only part of it.
    WipeText(value_);
    value_ = other.value_;
  }
  return *this;
}

}  // namespace tarnwell
