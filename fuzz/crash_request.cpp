// The crash request as the handler receives it from the program's socket,
// then read field by field the way the handler reads it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "FuzzCheck.h"
#include "crash/common/CrashRequestCheck.h"

using tarnwell::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto request = tarnwell::CheckedCrashRequest(std::as_bytes(std::span(data, size)));
  if (!request) return 0;
  Require(request->magic == tarnwell::kCrashRequestMagic, "the magic");
  Require(std::strlen(request->classNames) < sizeof request->classNames, "the class names end");
  Require(std::strlen(request->message) < sizeof request->message, "the message ends");
  // What the handler decides on; a value the field cannot hold is undefined
  // to read, and one outside the enumeration is no request of this version.
  Require(request->hasRegisters || !request->hasRegisters, "the register flag reads");
  Require(request->kind >= tarnwell::FailureKind::Exception && request->kind <= tarnwell::FailureKind::Freeze,
          "a known kind");
  Require(request->frontEnd <= tarnwell::BoxFrontEnd::Unattended, "a known front-end");
  Require(request->throwFrameCount <= tarnwell::kMaxThrowFrames, "the frames fit");
  return 0;
}
