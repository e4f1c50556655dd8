#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "utils/Exception.h"

namespace tarnwell {

// A downloaded firmware file failed its signature check. Every instance's
// message is "The downloaded firmware file could not be verified: <reason>",
// so the bug report reads the same whatever the reason.
class EFirmwareVerification : public Exception {
 public:
  explicit EFirmwareVerification(std::string_view reason)
      : Exception("The downloaded firmware file could not be verified: " + std::string(reason)) {}

  std::vector<std::string_view> ClassNames() const override {
    std::vector<std::string_view> names{"EFirmwareVerification"};
    for (auto ancestor : Exception::ClassNames()) names.push_back(ancestor);
    return names;
  }
};

// The update key that the program was built with is not a minisign public key:
// "The update key is not a minisign public key: <reason>".
TARNWELL_EXCEPTION(EInvalidUpdateKey, Exception);

}  // namespace tarnwell
