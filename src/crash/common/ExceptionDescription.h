#pragma once

#include <exception>
#include <string>
#include <vector>

namespace tarnwell {

struct ExceptionDescription {
  std::vector<std::string> classNames;  // the class, then its ancestors (ours only)
  std::string message;
  const void* object = nullptr;  // the thrown object, to find its throw stack
};

// Class chain and message of a caught exception: our Exception classes give
// their whole chain, other std::exception classes their demangled name, and
// anything else "unknown exception". Never throws.
ExceptionDescription DescribeException(const std::exception_ptr& failure) noexcept;

}  // namespace tarnwell
