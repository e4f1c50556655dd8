#pragma once

// The bug report's text layout, shared by the handler that writes full
// reports, the program's own minimal report, and the file that merges them.
//
// A report is a run of non-empty lines; the file separates reports by one
// empty line. Header items are "label<padding>: value"; a value's further
// lines are indented, so no line inside a report is ever empty. Sections
// start with a line "-- name: description --".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::reportlayout {

inline constexpr std::size_t kLabelWidth = 19;
inline constexpr std::string_view kDateTime = "date/time";
inline constexpr std::string_view kProgram = "program";
inline constexpr std::string_view kVersion = "version";
inline constexpr std::string_view kOperatingSystem = "operating system";
inline constexpr std::string_view kComputer = "computer name";
inline constexpr std::string_view kUser = "user name";
inline constexpr std::string_view kExceptionClass = "exception class";
inline constexpr std::string_view kExceptionMessage = "exception message";
inline constexpr std::string_view kFreeze = "freeze";
inline constexpr std::string_view kCount = "count";
inline constexpr std::string_view kChecksums = "callstack crc";
inline constexpr std::string_view kMailConfiguration = "mail configuration";

// Now, as the date/time item shows it: "2026-12-15 21:43:51 +0000".
std::string LocalDateTime();

// Now in local time by strftime's format (without a zone), then a blank and
// the offset from UTC as "+HHMM", which a mail's Date header needs too.
std::string LocalTimeWithOffset(const char* format);

// One header item, the value made safe to show; its line breaks become
// indented lines.
std::string HeaderLine(std::string_view label, std::string_view value);

// "-- name: description --" (or "-- name --" without a description).
std::string SectionLine(std::string_view name, std::string_view description = {});

// The value of a header item, from the lines before the first section.
std::optional<std::string> HeaderValue(std::string_view report, std::string_view label);

// The report with its header item replaced (the item must exist).
std::string WithHeaderValue(std::string_view report, std::string_view label, std::string_view value);

// The report with one more header item, after the others.
std::string WithHeaderItem(std::string_view report, std::string_view label, std::string_view value);

// "0x1234abcd, 0x..., 0x..." and back.
std::string FormatChecksums(const std::array<std::uint32_t, 3>& checksums);
std::optional<std::array<std::uint32_t, 3>> ParseChecksums(std::string_view text);

}  // namespace tarnwell::reportlayout
