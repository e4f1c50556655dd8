// A header item added after a report was built lands among the others.
#include <gtest/gtest.h>

#include "crash/common/ReportLayout.h"

namespace tarnwell {
namespace {

namespace layout = reportlayout;

// A report with sections and one that is header alone each get an item through WithHeaderItem; the
// result is compared whole and then read back with HeaderValue. The expected texts come from the
// same HeaderLine and SectionLine helpers, so the literal line at the end is what pins the written
// format.
TEST(ReportLayoutTest, AnAddedHeaderItemFollowsTheOthersAndPrecedesTheSections) {
  const std::string header = layout::HeaderLine(layout::kExceptionMessage, "first\nsecond") +
                             layout::HeaderLine(layout::kCount, "1");
  const std::string item = layout::HeaderLine(layout::kMailConfiguration, "refused: why");
  struct Case {
    const char* name;
    std::string report;
    std::string expected;
  };
  const std::string sections = layout::SectionLine("call stacks") + "  frame";
  // The second report lacks its final newline: one must be put before the item, and the result
  // again ends without one.
  for (const Case& c : {Case{"with sections", header + sections, header + item + sections},
                        Case{"header only", header.substr(0, header.size() - 1), header + item.substr(0, item.size() - 1)}}) {
    SCOPED_TRACE(c.name);
    const std::string added = layout::WithHeaderItem(c.report, layout::kMailConfiguration, "refused: why");
    EXPECT_EQ(added, c.expected);
    EXPECT_EQ(layout::HeaderValue(added, layout::kMailConfiguration), "refused: why");
  }
  EXPECT_EQ(item, "mail configuration : refused: why\n");
}

}  // namespace
}  // namespace tarnwell
