/*
 * Builds the parts of a bug report so that a part which fails leaves a note in its place instead
 * of losing the whole report. ReportHeader reads each system item through ReadOrSay, and
 * RenderSections runs each section's producer through Guarded; both turn the exception into text
 * with FailureReason. Running out of memory is the exception to this: it passes through to the
 * caller. HeaderOnlyReport puts the header together with a reason where the call stacks would be.
 */
#include "crash/common/ReportParts.h"

#include <algorithm>
#include <exception>
#include <new>

#include "crash/common/CallStackChecksums.h"
#include "crash/common/CrashSettings.h"
#include "crash/common/ReportLayout.h"
#include "utils/SafeText.h"

namespace tarnwell {

namespace layout = reportlayout;

std::string UnreadValue(std::string_view reason) {
  return "(could not be read: " + std::string(reason.empty() ? "no reason given" : reason) + ")";
}

std::string CouldNotBeRead(std::string_view reason) { return UnreadValue(reason) + '\n'; }

// Rethrows the exception being handled to find its type, so it may be called only from within a
// catch block; elsewhere the bare throw ends the process.
std::string FailureReason() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    // Leaves the catch blocks of Guarded and ReadOrSay too, as building a note would need memory
    // as well.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

std::string Guarded(const std::function<std::string()>& build) {
  try {
    return build();
  } catch (...) {
    return CouldNotBeRead(FailureReason());
  }
}

// Unlike Guarded, its note has no newline, because the result becomes a value that HeaderLine ends
// itself.
std::string ReadOrSay(const std::function<std::string()>& read) {
  try {
    return read();
  } catch (...) {
    return UnreadValue(FailureReason());
  }
}

std::string ReportHeader(const CrashRequest& request, std::string_view programPath, std::string_view version,
                         const SystemReaders& system) {
  std::string header = layout::HeaderLine(layout::kDateTime, layout::LocalDateTime());
  header += layout::HeaderLine(layout::kProgram, programPath);
  header += layout::HeaderLine(layout::kVersion, version);
  header += layout::HeaderLine(layout::kOperatingSystem, ReadOrSay(system.operatingSystem));
  header += layout::HeaderLine(layout::kComputer, ReadOrSay(system.computer));
  header += layout::HeaderLine(layout::kUser, ReadOrSay(system.user));
  if (request.kind == FailureKind::Freeze) {
    header += layout::HeaderLine(layout::kFreeze, crashsettings::FrozenMsg);
  } else {
    // The list starts with the thrown class, so "A,B,C" gives "A"; without a comma, npos takes the
    // whole text. The view ends at the array's NUL, which must be there.
    const std::string_view classNames = request.classNames;
    header += layout::HeaderLine(layout::kExceptionClass, classNames.substr(0, classNames.find(',')));
    header += layout::HeaderLine(layout::kExceptionMessage, request.message);
  }
  header += layout::HeaderLine(layout::kCount, "1");
  return header;
}

std::string HeaderOnlyReport(const CrashRequest& request, std::string_view programPath, std::string_view version,
                             const SystemReaders& system, std::string_view reason) {
  std::string report = ReportHeader(request, programPath, version, system);
  // Checksums of empty input keep the item present and in a form that ParseChecksums can read.
  report += layout::HeaderLine(layout::kChecksums, layout::FormatChecksums(CallStackChecksums({}, {})));
  report += layout::SectionLine("call stacks", "all threads, the failing one first");
  report += CouldNotBeRead(reason);
  while (!report.empty() && report.back() == '\n') report.pop_back();
  return SafeText(report);
}

namespace {

// Empty lines separate reports in the file, so a section may not contain any. Trailing '\r' is cut
// first: "a\r\n\r\nb" becomes "a\nb\n". A line of blanks is kept.
std::string WithoutEmptyLines(const std::string& body) {
  std::string cleaned;
  std::size_t start = 0;
  while (start < body.size()) {
    const std::size_t end = std::min(body.find('\n', start), body.size());
    std::size_t last = end;
    while (last > start && body[last - 1] == '\r') --last;
    if (last > start) cleaned.append(body, start, last - start).push_back('\n');
    start = end + 1;
  }
  return cleaned;
}

}  // namespace

// The order of names in plugins decides the order of the sections, not that of the vector; a name
// without a section is skipped.
std::string RenderSections(std::string_view plugins, const std::vector<ReportSection>& sections) {
  std::string text;
  while (!plugins.empty()) {
    const auto bar = plugins.find('|');
    const std::string_view name = plugins.substr(0, bar);
    const auto section =
        std::find_if(sections.begin(), sections.end(), [&](const ReportSection& s) { return s.name == name; });
    if (section != sections.end()) {
      text += layout::SectionLine(section->name, section->description);
      text += WithoutEmptyLines(Guarded(section->produce));
    }
    // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and repeat
    // the last name for ever.
    if (bar == std::string_view::npos) break;
    plugins.remove_prefix(bar + 1);
  }
  return text;
}

}  // namespace tarnwell
