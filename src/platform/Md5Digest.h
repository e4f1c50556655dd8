#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "utils/Exception.h"

namespace tarnwell {

// The digest library failed; not expected on a working system.
TARNWELL_EXCEPTION(EHashError, Exception);

// An MD5 computation (RFC 1321) on the platform's own implementation. Throws
// EHashError when the platform refuses a step.
class Md5Digest {
 public:
  Md5Digest();
  ~Md5Digest();
  Md5Digest(const Md5Digest&) = delete;
  Md5Digest& operator=(const Md5Digest&) = delete;

  void Update(const char* data, std::size_t size);
  // The 16 digest bytes; the object is spent afterwards.
  std::string Final();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarnwell
