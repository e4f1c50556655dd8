/*
 * Formats raw addresses, registers and stack bytes as fixed-width text columns; the register and
 * stack listings both print their addresses through HexAddress.
 */
#include "crash/common/ReportDumps.h"

#include <cstdio>

namespace tarnwell {

std::string HexAddress(std::uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%0*llx", width, static_cast<unsigned long long>(value));
  return text;
}

std::string RegisterLines(const std::vector<std::pair<const char*, std::uint64_t>>& registers) {
  std::string text;
  for (std::size_t i = 0; i < registers.size(); ++i) {
    char item[48];
    std::snprintf(item, sizeof item, "%-6s %s", registers[i].first, HexAddress(registers[i].second).c_str());
    text += item;
    // A line ends after every fourth item and after the last one, so six registers give lines of
    // four and two.
    text += (i % 4 == 3 || i + 1 == registers.size()) ? "\n" : "   ";
  }
  return text;
}

std::string StackDumpLines(const std::vector<std::uint8_t>& bytes, std::uint64_t address) {
  std::string text;
  for (std::size_t row = 0; row < bytes.size(); row += 16) {
    std::string hex;
    std::string ascii;
    for (std::size_t i = row; i < row + 16 && i < bytes.size(); ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02x ", bytes[i]);
      hex += byte;
      // Only printable ASCII is shown as itself; a line feed or a zero byte becomes a dot and
      // cannot break the row.
      ascii += bytes[i] >= 0x20 && bytes[i] < 0x7f ? static_cast<char>(bytes[i]) : '.';
    }
    char line[160];
    // Sixteen bytes at three characters each fill the 48 columns; a shorter last row is padded, so
    // its text still lines up.
    std::snprintf(line, sizeof line, "%s  %-48s %s\n", HexAddress(address + row).c_str(), hex.c_str(), ascii.c_str());
    text += line;
  }
  return text;
}

}  // namespace tarnwell
