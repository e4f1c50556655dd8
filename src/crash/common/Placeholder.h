#pragma once

#include <string>
#include <string_view>

namespace tarnwell {

// A text of the settings with each placeholder ("%appname%" and the like)
// replaced by value.
std::string Expand(std::string_view pattern, std::string_view placeholder, const std::string& value);

}  // namespace tarnwell
