// The class filter: a listed class, its descendants, and everything else.
#include <gtest/gtest.h>

#include <stdexcept>

#include "crash/common/ClassFilter.h"
#include "crash/common/ExceptionDescription.h"
#include "utils/Exception.h"

namespace tarnwell {
namespace {

TARNWELL_EXCEPTION(EDBEditError, Exception);
TARNWELL_EXCEPTION(EDBEditRangeError, EDBEditError);
TARNWELL_EXCEPTION(EOtherError, Exception);
// Differs from the listed class in letter case alone and does not descend from it, so only a
// comparison that ignores case could match it.
TARNWELL_EXCEPTION(edbediterror, Exception);

// Returns a reference to one of the settings groups themselves, so callers can compare addresses.
const crashsettings::FilterGroup& GroupOf(const std::exception_ptr& failure) {
  return ChooseFilterGroup(DescribeException(failure).classNames);
}

TEST(ClassFilterTest, TheListedClassAndItsDescendantsGetTheSimpleBoxAndNoReport) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    const crashsettings::FilterGroup* expected;
  };
  const Case cases[] = {
      {"listed class", std::make_exception_ptr(EDBEditError("m")), &crashsettings::F1},
      {"descendant", std::make_exception_ptr(EDBEditRangeError("m")), &crashsettings::F1},
      {"another class", std::make_exception_ptr(EOtherError("m")), &crashsettings::Gn},
      {"same name in another case", std::make_exception_ptr(edbediterror("m")), &crashsettings::Gn},
      {"a library exception", std::make_exception_ptr(std::runtime_error("m")), &crashsettings::Gn},
      {"a freeze has no class", nullptr, &crashsettings::Gn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A freeze brings no exception to describe, so the filter is asked with an empty class chain.
    const auto& group = c.failure ? GroupOf(c.failure) : ChooseFilterGroup({});
    // Compares identity, not contents: two groups with equal settings would still be told apart.
    EXPECT_EQ(&group, c.expected);
  }
  // The rows above prove which group is chosen; these lines prove what that choice means for the
  // user.
  EXPECT_TRUE(crashsettings::F1.NoBugRep);
  EXPECT_EQ(crashsettings::F1.ShowCfg, crashsettings::BoxKind::SimpleBox);
  EXPECT_EQ(crashsettings::Gn.ShowCfg, crashsettings::BoxKind::FullBox);
}

// Blanks after a comma are skipped. "EDBEdit" is only the start of a name in the chain and
// "EDBEditErrors" is longer than one, so neither matches, and empty entries match nothing.
TEST(ClassFilterTest, AListIsCommaSeparatedAndMatchesWholeNamesOnly) {
  const std::vector<std::string> chain{"EDBEditRangeError", "EDBEditError", "Exception"};
  EXPECT_TRUE(MatchesClassList("EFoo, EDBEditError", chain));
  EXPECT_TRUE(MatchesClassList("EDBEditError,EFoo", chain));
  EXPECT_FALSE(MatchesClassList("EDBEdit", chain));
  EXPECT_FALSE(MatchesClassList("EDBEditErrors", chain));
  EXPECT_FALSE(MatchesClassList("", chain));
  EXPECT_FALSE(MatchesClassList(",", chain));
}

TEST(ClassFilterTest, DescriptionsCarryTheWholeChainAndTheMessage) {
  const auto ours = DescribeException(std::make_exception_ptr(EDBEditRangeError("Out of range")));
  EXPECT_EQ(ours.classNames, (std::vector<std::string>{"EDBEditRangeError", "EDBEditError", "Exception"}));
  EXPECT_EQ(ours.message, "Out of range");
  const auto library = DescribeException(std::make_exception_ptr(std::out_of_range("at")));
  // Library exceptions yield their own class only; the standard base classes are not listed,
  // unlike the chain of our own.
  EXPECT_EQ(library.classNames, std::vector<std::string>{"std::out_of_range"});
  EXPECT_EQ(library.message, "at");
  // A thrown value need not be a class: an int is described by its type name.
  const auto other = DescribeException(std::make_exception_ptr(42));
  EXPECT_EQ(other.classNames, std::vector<std::string>{"int"});
}

}  // namespace
}  // namespace tarnwell
