/*
 * Writes and reads back the text of a bug report's header, so that a finished report can be
 * searched and changed as plain text. HeaderLine and SectionLine produce the lines; HeaderValue,
 * WithHeaderValue and WithHeaderItem find their place through one shared walk that stops at the
 * first section line. Writer and reader depend on the same label width, so a change to the padding
 * must reach both. The functions keep no state and return new strings.
 */
#include "crash/common/ReportLayout.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "utils/SafeText.h"

namespace tarnwell::reportlayout {

std::string LocalTimeWithOffset(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[96];
  // The 8 bytes held back take the zone: a blank, a sign, four digits and the terminating NUL make
  // 7.
  const std::size_t length = std::strftime(text, sizeof text - 8, format, &local);
#ifdef _WIN32
  // The Windows runtime's %z is the zone's name: the offset is the
  // difference between the local and the universal clock.
  std::tm utc{};
  gmtime_s(&utc, &now);
  // Local and universal date differ by one day at most, but tm_yday starts again at 0 in January:
  // 31 December against 1 January gives 364 (or 365), which stands for -1.
  int days = local.tm_yday - utc.tm_yday;
  if (days > 1) days = -1;  // across the turn of a year
  if (days < -1) days = 1;
  // Minutes east of UTC. Local 20:00 on 31 December with 01:00 UTC on 1 January gives -1440 + 19 *
  // 60 = -300, printed as "-0500".
  const int east = days * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
  std::snprintf(text + length, sizeof text - length, " %c%02d%02d", east < 0 ? '-' : '+', std::abs(east) / 60,
                std::abs(east) % 60);
#else
  std::strftime(text + length, sizeof text - length, " %z", &local);
#endif
  return text;
}

std::string LocalDateTime() { return LocalTimeWithOffset("%Y-%m-%d %H:%M:%S"); }

namespace {

// Calls visit(line) for each header line, up to the first section.
template <typename Visit>
void ForEachHeaderLine(std::string_view report, Visit visit) {
  std::size_t start = 0;
  while (start < report.size()) {
    // Without a further newline, find gives npos and min makes the report's end the line's end.
    const std::size_t end = std::min(report.find('\n', start), report.size());
    const std::string_view line = report.substr(start, end - start);
    if (line.starts_with("-- ")) return;
    if (!visit(line, start)) return;
    start = end + 1;
  }
}

// Only blanks may stand between the label and the colon's column, so a label that merely begins
// another one does not match. Indented continuation lines fail the label test.
bool IsItemOf(std::string_view line, std::string_view label) {
  return line.size() >= kLabelWidth + 2 && line.starts_with(label) &&
         line.substr(label.size(), kLabelWidth - label.size()).find_first_not_of(' ') == std::string_view::npos &&
         line.substr(kLabelWidth, 2) == ": ";
}

}  // namespace

std::string HeaderLine(std::string_view label, std::string_view value) {
  std::string line(label);
  if (line.size() < kLabelWidth) line.append(kLabelWidth - line.size(), ' ');
  line += ": ";
  const std::string indent(kLabelWidth + 2, ' ');
  // Dropping '\r' turns "\r\n" into a single line break. The indent after each '\n' keeps an empty
  // line of the value from becoming an empty line of the report.
  for (const char c : SafeText(value)) {
    if (c == '\r') continue;
    line += c;
    if (c == '\n') line += indent;
  }
  return line + '\n';
}

std::string SectionLine(std::string_view name, std::string_view description) {
  std::string line = "-- ";
  line += name;
  if (!description.empty()) {
    line += ": ";
    line += description;
  }
  return line + " --\n";
}

std::optional<std::string> HeaderValue(std::string_view report, std::string_view label) {
  std::optional<std::string> value;
  ForEachHeaderLine(report, [&](std::string_view line, std::size_t) {
    if (!IsItemOf(line, label)) return true;
    value = std::string(line.substr(kLabelWidth + 2));
    return false;
  });
  return value;
}

// Replaces the rest of the item's first line only: indented lines that follow it stay, and value
// goes in as given, without the cleaning and indenting of HeaderLine. It therefore suits one-line
// values such as a count. Without a matching item the report comes back unchanged.
std::string WithHeaderValue(std::string_view report, std::string_view label, std::string_view value) {
  std::string result(report);
  ForEachHeaderLine(report, [&](std::string_view line, std::size_t offset) {
    if (!IsItemOf(line, label)) return true;
    result.replace(offset + kLabelWidth + 2, line.size() - kLabelWidth - 2, value);
    return false;
  });
  return result;
}

std::string WithHeaderItem(std::string_view report, std::string_view label, std::string_view value) {
  std::size_t end = 0;
  ForEachHeaderLine(report, [&](std::string_view line, std::size_t offset) {
    // The visitor never stops early, so end finishes just past the last header line, continuation
    // lines included. The min covers a last line that has no newline.
    end = std::min(offset + line.size() + 1, report.size());
    return true;
  });
  std::string result(report.substr(0, end));
  if (!result.empty() && result.back() != '\n') result += '\n';
  result += HeaderLine(label, value);
  if (end < report.size()) {
    result += report.substr(end);
  } else {
    result.pop_back();  // the report ended with its header, without a newline
  }
  return result;
}

std::string FormatChecksums(const std::array<std::uint32_t, 3>& checksums) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%08x, 0x%08x, 0x%08x", checksums[0], checksums[1], checksums[2]);
  return text;
}

std::optional<std::array<std::uint32_t, 3>> ParseChecksums(std::string_view text) {
  std::array<std::uint32_t, 3> checksums{};
  for (std::size_t i = 0; i < checksums.size(); ++i) {
    if (i > 0) {
      if (!text.starts_with(", ")) return std::nullopt;
      text.remove_prefix(2);
    }
    if (!text.starts_with("0x")) return std::nullopt;
    text.remove_prefix(2);
    // from_chars takes neither a "0x" prefix nor a sign for an unsigned value, and stops at the
    // first character that is no hex digit, such as the comma. No digits at all, or more than 32
    // bits, is an error.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), checksums[i], 16);
    if (error != std::errc()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  }
  if (!text.empty()) return std::nullopt;
  return checksums;
}

}  // namespace tarnwell::reportlayout
