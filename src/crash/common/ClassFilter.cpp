/*
 * Picks the settings group for an exception by comparing its class chain with the comma-separated
 * lists of the two filters, in order, and falls back to the general group.
 */
#include "crash/common/ClassFilter.h"

#include <algorithm>

#include "utils/AsciiText.h"

namespace tarnwell {

bool MatchesClassList(std::string_view classList, const std::vector<std::string>& classNames) {
  while (!classList.empty()) {
    const auto comma = classList.find(',');
    const std::string_view listed = TrimBlanks(classList.substr(0, comma), " \t");
    if (!listed.empty() &&
        std::any_of(classNames.begin(), classNames.end(), [&](const std::string& n) { return n == listed; })) {
      return true;
    }
    // Without this break the last name would loop forever: npos + 1 wraps to 0, so nothing would
    // be removed from the list.
    if (comma == std::string_view::npos) break;
    classList.remove_prefix(comma + 1);
  }
  return false;
}

const crashsettings::FilterGroup& ChooseFilterGroup(const std::vector<std::string>& classNames) {
  if (MatchesClassList(crashsettings::F1.Classes, classNames)) return crashsettings::F1;
  if (MatchesClassList(crashsettings::F2.Classes, classNames)) return crashsettings::F2;
  return crashsettings::Gn;
}

}  // namespace tarnwell
