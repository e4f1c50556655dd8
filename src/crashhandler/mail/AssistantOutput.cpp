/*
 * Merges what the user entered in the assistant into the plain text of a report. A report here is
 * header lines followed by sections, each opened by a line that starts with "-- ". Contact values
 * become header items and the details a section rebuilt from scratch, so applying the same output
 * twice does not pile up copies.
 */
#include "crashhandler/mail/AssistantOutput.h"

#include <string_view>

#include "crash/common/CrashSettings.h"
#include "crash/common/ReportLayout.h"
#include "crashhandler/mail/OneLine.h"

namespace tarnwell {

namespace {

namespace layout = reportlayout;
namespace cs = crashsettings;

// Offset of the first section line, or the report's end.
std::size_t HeaderEnd(std::string_view report) {
  if (report.starts_with("-- ")) return 0;
  const std::size_t at = report.find("\n-- ");
  // The + 1 steps over the newline to the dash: in "A: 1\n-- x" the match is at 4 and the result
  // is 5.
  return at == std::string_view::npos ? report.size() : at + 1;
}

// Removes the section that starts with sectionLine, up to the next section.
std::string WithoutSection(std::string report, const std::string& sectionLine) {
  const std::size_t start = report.starts_with(sectionLine) ? 0 : report.find("\n" + sectionLine);
  if (start == std::string::npos) return report;
  const std::size_t begin = start == 0 ? 0 : start + 1;
  // Searching from the section line's own last character lets its newline count as the one before
  // the next section, so removing an empty section does not take its neighbour along.
  std::size_t end = report.find("\n-- ", begin + sectionLine.size() - 1);
  end = end == std::string::npos ? report.size() : end + 1;
  report.erase(begin, end - begin);
  return report;
}

std::string WithHeaderItem(std::string report, std::string_view label, const std::string& value) {
  if (layout::HeaderValue(report, label)) return layout::WithHeaderValue(report, label, value);
  std::size_t at = HeaderEnd(report);
  std::string line = layout::HeaderLine(label, value);
  // A report without sections may end in the middle of a line; the new item would otherwise be
  // glued to it.
  if (at == report.size() && !report.empty() && report.back() != '\n') line.insert(0, "\n");
  report.insert(at, line);
  return report;
}

std::string Indented(const std::string& text) {
  std::string result;
  std::size_t start = 0;
  // With <= the text after a final newline still gets its turn: "a\n" becomes "  a\n  \n", and
  // empty text becomes one line of two blanks.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    result += "  ";
    result += line;
    result += '\n';
    start = end + 1;
  }
  return result;
}

}  // namespace

std::string WithAssistantOutput(const std::string& report, const AssistantOutput& output) {
  std::string result = report;
  // Header items must be edited on a single line each.
  if (output.contactName)
    result = WithHeaderItem(result, cs::ContactForm::NameEditOutput, OneLine(*output.contactName));
  if (output.contactEmail)
    result = WithHeaderItem(result, cs::ContactForm::EmailEditOutput, OneLine(*output.contactEmail));
  if (output.errorDetails) {
    const std::string sectionLine = layout::SectionLine(cs::DetailsForm::DetailsMemoOutput);
    // The earlier section goes wherever it stands, so the new one ends up first and there is one
    // of them.
    result = WithoutSection(result, sectionLine);
    const std::size_t at = HeaderEnd(result);
    std::string section = sectionLine + Indented(*output.errorDetails);
    if (at == result.size() && !result.empty() && result.back() != '\n') section.insert(0, "\n");
    result.insert(at, section);
  }
  return result;
}

}  // namespace tarnwell
