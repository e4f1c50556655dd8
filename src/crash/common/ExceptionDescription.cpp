/*
 * Rethrows a captured exception so that the catch clauses can sort it by type, and gathers its
 * class names, message and address into one description.
 */
#include "crash/common/ExceptionDescription.h"

#include <cxxabi.h>

#include <typeinfo>

#include "crash/common/Demangle.h"
#include "utils/Exception.h"

namespace tarnwell {

ExceptionDescription DescribeException(const std::exception_ptr& failure) noexcept {
  ExceptionDescription description;
  try {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const Exception& e) {
      for (const auto name : e.ClassNames()) description.classNames.emplace_back(name);
      description.message = e.Message();
      // A dynamic_cast to void gives the start of the complete object, even where e is a base part
      // at another offset.
      description.object = dynamic_cast<const void*>(&e);
    } catch (const std::exception& e) {
      description.classNames.push_back(Demangled(typeid(e).name()));
      description.message = e.what();
      description.object = dynamic_cast<const void*>(&e);
    } catch (...) {
      const std::type_info* type = abi::__cxa_current_exception_type();
      description.classNames.push_back(type != nullptr ? Demangled(type->name()) : "unknown exception");
    }
  } catch (...) {
    // Out of memory while describing: report what there is.
  }
  // The list is still empty for a null failure or when describing failed before a name was added;
  // a returned description has at least one name.
  if (description.classNames.empty()) description.classNames.emplace_back("unknown exception");
  return description;
}

}  // namespace tarnwell
