#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "crash/common/CrashSettings.h"

namespace tarnwell {

// True when one of classNames (a class and its ancestors) is exactly one of
// the names in the comma-separated classList. Case-sensitive; blanks around a
// listed name are ignored.
bool MatchesClassList(std::string_view classList, const std::vector<std::string>& classNames);

// The settings group for an exception of that class chain: filter 1, then
// filter 2, else the general group. A freeze passes an empty chain.
const crashsettings::FilterGroup& ChooseFilterGroup(const std::vector<std::string>& classNames);

}  // namespace tarnwell
