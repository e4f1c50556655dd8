#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

// Root of every failure the program raises. The crash reporter filters and
// reports by class name, so each class knows its own name and its ancestors'.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

  // The class's own name first, then its ancestors' up to "Exception".
  virtual std::vector<std::string_view> ClassNames() const { return {"Exception"}; }
  std::string ClassName() const { return std::string(ClassNames().front()); }

 private:
  std::string message_;
};

}  // namespace tarnwell

// Declares an exception class that only adds its name to the chain.
#define TARNWELL_EXCEPTION(Name, Base)                                    \
  class Name : public Base {                                              \
   public:                                                                \
    using Base::Base;                                                     \
    std::vector<std::string_view> ClassNames() const override {           \
      std::vector<std::string_view> names{#Name};                         \
      for (auto ancestor : Base::ClassNames()) names.push_back(ancestor); \
      return names;                                                       \
    }                                                                     \
  }
