#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwell {

// An unsorted list of texts that allows duplicates.
class TStringList {
 public:
  void Add(std::string text) { items_.push_back(std::move(text)); }
  void Clear() noexcept { items_.clear(); }
  // Removes the entry at index; index must be below Count().
  void Delete(std::size_t index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index)); }

  std::size_t Count() const noexcept { return items_.size(); }
  const std::string& operator[](std::size_t index) const { return items_[index]; }
  auto begin() const noexcept { return items_.begin(); }
  auto end() const noexcept { return items_.end(); }

 private:
  std::vector<std::string> items_;
};

}  // namespace tarnwell
