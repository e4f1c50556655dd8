// A part of the report that cannot be read says so in its place, and the
// rest still comes; out of memory is not taken for such a part.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "crash/common/ReportLayout.h"
#include "crash/common/ReportParts.h"

namespace tarnwell {
namespace {

namespace layout = reportlayout;

TEST(ReportParts, ASectionThatFailsSaysSoAndTheNextStillComes) {
  const std::vector<ReportSection> sections = {
      {"first", "fails", []() -> std::string { throw std::out_of_range("odd line"); }},
      {"second", "works", [] { return std::string("fine\r\n\r\n\nstill\n"); }},
      {"third", "fails oddly", []() -> std::string { throw 42; }},
  };
  EXPECT_EQ(RenderSections("first|unknown|second|third", sections),
            "-- first: fails --\n(could not be read: odd line)\n"
            "-- second: works --\nfine\nstill\n"
            "-- third: fails oddly --\n(could not be read: unknown failure)\n");
  // Without memory nothing can be written: the handler then fails as a whole.
  const std::vector<ReportSection> starved = {{"first", "", []() -> std::string { throw std::bad_alloc(); }}};
  EXPECT_THROW(RenderSections("first", starved), std::bad_alloc);
}

TEST(ReportParts, AHeaderValueThatFailsSaysSoInItsPlace) {
  const SystemReaders system{[]() -> std::string { throw std::runtime_error("no release file"); },
                             [] { return std::string("workstation"); }, [] { return std::string("pat"); }};
  CrashRequest request;
  CopyToField(request.classNames, "EIdHTTPProtocolException,Exception");
  CopyToField(request.message, "HTTP/1.1 500 Internal Server Error");
  // The form for a program that could not be read at all holds the whole header.
  const std::string report =
      HeaderOnlyReport(request, "C:\\Tarnwell\\TarnwellUpdater.exe", "1.2.3", system, "access denied");
  EXPECT_EQ(layout::HeaderValue(report, layout::kOperatingSystem), "(could not be read: no release file)") << report;
  EXPECT_EQ(layout::HeaderValue(report, layout::kComputer), "workstation");
  EXPECT_EQ(layout::HeaderValue(report, layout::kUser), "pat");
  EXPECT_EQ(layout::HeaderValue(report, layout::kExceptionClass), "EIdHTTPProtocolException");
  EXPECT_EQ(layout::HeaderValue(report, layout::kCount), "1");
  EXPECT_TRUE(
      report.ends_with("-- call stacks: all threads, the failing one first --\n"
                       "(could not be read: access denied)"))
      << report;
}

}  // namespace
}  // namespace tarnwell
