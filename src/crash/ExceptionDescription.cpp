/*
 * Turns a captured exception into class names, a message and an object address by rethrowing it
 * and sorting it through catch clauses, from the most informative type to the least. The result
 * holds at least one class name, so callers may use the first without a check.
 */
#include "crash/ExceptionDescription.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "utils/Exception.h"

namespace tarnwell {

namespace {

std::string DemangledName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, so free is the deleter. "St13runtime_error" becomes
  // "std::runtime_error"; on failure the raw name is used.
  const std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                          &std::free);
  return status == 0 && plain ? std::string(plain.get()) : std::string(type.name());
}

}  // namespace

ExceptionDescription DescribeException(const std::exception_ptr& failure) noexcept {
  ExceptionDescription description;
  try {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const Exception& e) {
      for (const auto name : e.ClassNames()) description.classNames.emplace_back(name);
      description.message = e.Message();
      // The cast to a void pointer gives the start of the most derived object, whichever base e
      // was caught as.
      description.object = dynamic_cast<const void*>(&e);
    } catch (const std::exception& e) {
      description.classNames.push_back(DemangledName(typeid(e)));
      description.message = e.what();
      description.object = dynamic_cast<const void*>(&e);
    } catch (...) {
      const std::type_info* type = abi::__cxa_current_exception_type();
      description.classNames.push_back(type != nullptr ? DemangledName(*type) : "unknown exception");
    }
  } catch (...) {
    // Out of memory while describing: report what there is.
  }
  if (description.classNames.empty()) description.classNames.emplace_back("unknown exception");
  return description;
}

}  // namespace tarnwell
