#include "TarnwellUpdater/BuiltInUpdateKey.h"

#include <string_view>

namespace tarnwell {

std::optional<std::string> BuiltInUpdateKey() {
  // The configure step has checked the key's form, or refused to configure.
  constexpr std::string_view kKey = TARNWELL_BUILT_IN_UPDATE_KEY;
  if (kKey.empty()) return std::nullopt;
  return std::string(kKey);
}

}  // namespace tarnwell
