#pragma once

// The report's listings of raw machine state, laid out the same on every
// platform: addresses, registers and a stack dump.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarnwell {

// "0x" and the value in hexadecimal, zero-padded to width digits.
std::string HexAddress(std::uint64_t value, int width = 16);

// Four "name   0x..." items a line.
std::string RegisterLines(const std::vector<std::pair<const char*, std::uint64_t>>& registers);

// Sixteen bytes a line: the address, the bytes in hexadecimal, then as text.
std::string StackDumpLines(const std::vector<std::uint8_t>& bytes, std::uint64_t address);

}  // namespace tarnwell
