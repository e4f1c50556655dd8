#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell {

// Up to maxInstructions x86-64 instructions decoded with Capstone from code
// that was read at address, one line each: "0x<address>  <mnemonic> <operands>".
// Stops early at bytes that are no instruction.
std::string Disassemble(const std::vector<std::uint8_t>& code, std::uint64_t address, int maxInstructions);

// Where a call whose return address is returnAddress starts, when the bytes
// before it (read from returnAddress - before.size()) end in a call
// instruction; else returnAddress itself.
std::uint64_t CallSiteBefore(const std::vector<std::uint8_t>& before, std::uint64_t returnAddress);

}  // namespace tarnwell
