/*
 * Turns machine code bytes into text and finds the call that precedes a return address, both
 * through Capstone. Each function opens its own decoder and closes it on return, so no state is
 * shared between calls. If the decoder cannot be opened, Disassemble gives empty text and
 * CallSiteBefore gives the return address back.
 */
#include "crashhandler/report/Disassembly.h"

#include <capstone/capstone.h>

#include <cstdio>
#include <memory>

namespace tarnwell {

namespace {

class CapstoneHandle {
 public:
  CapstoneHandle() {
    // Zero marks a handle that did not open; both functions test for it before decoding.
    if (cs_open(CS_ARCH_X86, CS_MODE_64, &handle_) != CS_ERR_OK) handle_ = 0;
  }
  ~CapstoneHandle() {
    if (handle_ != 0) cs_close(&handle_);
  }
  CapstoneHandle(const CapstoneHandle&) = delete;
  CapstoneHandle& operator=(const CapstoneHandle&) = delete;
  csh Get() const noexcept { return handle_; }

 private:
  csh handle_ = 0;
};

struct InstructionsDeleter {
  // cs_free needs the number of instructions cs_disasm returned, so it travels with the pointer.
  std::size_t count;
  void operator()(cs_insn* instructions) const { cs_free(instructions, count); }
};

}  // namespace

std::string Disassemble(const std::vector<std::uint8_t>& code, std::uint64_t address, int maxInstructions) {
  const CapstoneHandle capstone;
  if (capstone.Get() == 0 || code.empty() || maxInstructions <= 0) return {};
  cs_insn* raw = nullptr;
  const std::size_t count =
      cs_disasm(capstone.Get(), code.data(), code.size(), address, static_cast<std::size_t>(maxInstructions), &raw);
  // When nothing decodes, raw stays null and the deleter is not run. Declared after capstone, the
  // array is freed before the handle closes.
  const std::unique_ptr<cs_insn, InstructionsDeleter> instructions(raw, InstructionsDeleter{count});
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    char line[256];
    std::snprintf(line, sizeof line, "0x%016llx  %s %s\n", static_cast<unsigned long long>(raw[i].address),
                  raw[i].mnemonic, raw[i].op_str);
    text += line;
  }
  return text;
}

std::uint64_t CallSiteBefore(const std::vector<std::uint8_t>& before, std::uint64_t returnAddress) {
  const CapstoneHandle capstone;
  if (capstone.Get() == 0) return returnAddress;
  // Calls are 2 to 7 bytes long; try each start that ends exactly at the return address.
  for (std::size_t length = 2; length <= 7 && length <= before.size(); ++length) {
    const std::uint8_t* start = before.data() + before.size() - length;
    cs_insn* raw = nullptr;
    const std::size_t count = cs_disasm(capstone.Get(), start, length, returnAddress - length, 1, &raw);
    const std::unique_ptr<cs_insn, InstructionsDeleter> instruction(raw, InstructionsDeleter{count});
    // The instruction must fill the whole stretch. With return address 0x1005 and a 5-byte call
    // before it, length 5 decodes at 0x1000, which is returned unless a shorter tail also reads as
    // a call.
    if (count == 1 && raw[0].size == length && std::string(raw[0].mnemonic) == "call") return returnAddress - length;
  }
  return returnAddress;
}

}  // namespace tarnwell
