#pragma once

#include <memory>
#include <string>

#include "utils/RegistryView.h"

namespace tarnwell {

// The real registry, read only.
class Win32RegistryView : public RegistryView {
 public:
  std::unique_ptr<RegistryKey> OpenKeyReadOnly(RegistryRoot root, const std::string& path) const override;
  std::string SystemFolder() const override;
};

}  // namespace tarnwell
