#pragma once

#include <string>

namespace tarnwell {

// The C++ name behind a mangled symbol or type name; the name itself when it
// is not mangled.
std::string Demangled(const char* name);

}  // namespace tarnwell
