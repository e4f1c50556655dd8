#pragma once

#include <cstddef>

namespace tarnwell {

// Where the stream form of an HTTP GET writes body bytes.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all of [data, data + size) or throws.
  virtual void Write(const char* data, std::size_t size) = 0;
};

}  // namespace tarnwell
