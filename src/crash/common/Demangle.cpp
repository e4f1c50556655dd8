/*
 * Turns a mangled name into readable C++ and keeps the given name when demangling fails.
 */
#include "crash/common/Demangle.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace tarnwell {

std::string Demangled(const char* name) {
  int status = 0;
  // __cxa_demangle returns a malloc buffer, so free must release it.
  const std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                          &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

}  // namespace tarnwell
