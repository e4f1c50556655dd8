#include "dmApplication/TStringList.h"

#include <algorithm>

namespace tarnwell {

namespace {

unsigned char FoldCase(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

bool SameTextIgnoringCase(const std::string& a, const std::string& b) noexcept {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

bool LessIgnoringCase(const std::string& a, const std::string& b) noexcept {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return FoldCase(x) < FoldCase(y); });
}

std::ptrdiff_t TStringList::IndexOf(const std::string& text) const {
  const auto found =
      std::find_if(items_.begin(), items_.end(), [&](const std::string& item) { return SameTextIgnoringCase(item, text); });
  return found == items_.end() ? -1 : found - items_.begin();
}

}  // namespace tarnwell
