/*
 * Picks the filter group for an exception by comparing its class names with the settings'
 * comma-separated lists. ChooseFilterGroup asks MatchesClassList about F1, then F2, and otherwise
 * returns Gn, whose own list is not consulted.
 */
#include "crash/ClassFilter.h"

#include <algorithm>

namespace tarnwell {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// True as soon as one list entry, with the blanks around it trimmed, equals a class name in full.
bool MatchesClassList(std::string_view classList, const std::vector<std::string>& classNames) {
  while (!classList.empty()) {
    const auto comma = classList.find(',');
    const std::string_view listed = TrimBlanks(classList.substr(0, comma));
    if (!listed.empty() &&
        std::any_of(classNames.begin(), classNames.end(), [&](const std::string& n) { return n == listed; })) {
      return true;
    }
    // Without this the last entry would loop forever: npos + 1 wraps to 0, so nothing would be
    // removed.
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
