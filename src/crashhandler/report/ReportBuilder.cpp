/*
 * Builds the text of a crash report from the request, the traced process and the system.
 * BuildReport first gathers registers, thread stacks and the failing thread's frames, then writes
 * the header, checksums, call stacks, registers, stack dump, disassembly and the registered
 * sections in that order. The parts depend on each other: the registers trim the stack of a signal
 * and place the dump and the disassembly, and the frames feed both the printed stacks and the
 * checksums. UnreadProcessReport needs no traced process and gives a header with the reason.
 */
#include "crashhandler/report/ReportBuilder.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "crash/common/CallStackChecksums.h"
#include "crash/common/CrashSettings.h"
#include "crash/common/ReportDumps.h"
#include "crash/common/ReportLayout.h"
#include "crash/common/ReportParts.h"
#include "crashhandler/report/Disassembly.h"
#include "crashhandler/report/ReportSections.h"
#include "crashhandler/report/TracedProcess.h"
#include "utils/SafeText.h"

namespace tarnwell {

namespace layout = reportlayout;

namespace {

// 32 words of eight bytes, read upwards from the stack pointer, where the data in use lies.
constexpr std::size_t kStackDumpBytes = 256;
// The most bytes an x86-64 instruction can have. Reading this much per instruction covers the
// worst case: 10 instructions need at most 150 bytes.
constexpr std::size_t kLongestInstruction = 15;

// values holds the registers in the order they are printed; pc and sp repeat two of them for the
// code that needs an address. The names are string literals and are not owned.
struct Registers {
  std::vector<std::pair<const char*, std::uint64_t>> values;
  std::uint64_t pc = 0;
  std::uint64_t sp = 0;
};

// Takes the PRETTY_NAME value without its quotes, 12 being the length of the label with its equals
// sign. If the file or the line is missing, the name stays "Linux"; the kernel's release and
// machine are added when uname succeeds.
std::string OperatingSystem() {
  std::string name = "Linux";
  std::ifstream release("/etc/os-release");
  for (std::string line; std::getline(release, line);) {
    if (line.starts_with("PRETTY_NAME=")) {
      name = line.substr(12);
      name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    }
  }
  utsname system{};
  if (uname(&system) == 0) name += std::string(", kernel ") + system.release + " " + system.machine;
  return name;
}

std::string ComputerName() {
  utsname system{};
  return uname(&system) == 0 ? system.nodename : "unknown";
}

std::string UserName() {
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  // The entry's strings lie in buffer, so the name is copied into the result before buffer goes.
  // Without an entry, or with one too long for the buffer, the numeric id stands in.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return std::to_string(geteuid());
}

std::string FrameLine(const StackFrame& frame) {
  std::string line = "  " + HexAddress(frame.pc) + "  ";
  line += frame.modulePath.empty() ? "?" : std::filesystem::path(frame.modulePath).filename().string();
  if (!frame.sourceFile.empty()) {
    line += "  " + std::filesystem::path(frame.sourceFile).filename().string() + ":" + std::to_string(frame.sourceLine);
  }
  if (!frame.function.empty()) line += "  " + frame.function;
  return line + '\n';
}

// Keys use the offset within the module, as load addresses change from run to run: pc
// 0x7f0000001234 in a module starting at 0x7f0000000000 gives 0x1234.
std::vector<std::string> FrameKeys(const std::vector<StackFrame>& frames) {
  std::vector<std::string> keys;
  for (const StackFrame& f : frames)
    keys.push_back(FrameKey(f.modulePath.empty() ? "?" : f.modulePath, f.pc - f.moduleStart));
  return keys;
}

// Prefers the registers saved in the request, which show the moment of failure; otherwise it asks
// for those of the traced thread. nullopt when there are none, and on processors other than
// x86-64.
std::optional<Registers> RegistersOf(const CrashRequest& request, const TracedProcess& process) {
  Registers r;
#if defined(__x86_64__)
  if (request.hasRegisters) {
    // The kernel's saved context, in mcontext order.
    static constexpr const char* kNames[] = {"r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15", "rdi",
                                             "rsi", "rbp", "rbx", "rdx", "rax", "rcx", "rsp", "rip", "eflags"};
    // The names must keep the order of request.registers: counted from 0, rsp is entry 15 and rip
    // entry 16, which the next lines rely on.
    for (std::size_t i = 0; i < std::size(kNames); ++i) r.values.emplace_back(kNames[i], request.registers[i]);
    r.sp = request.registers[15];
    r.pc = request.registers[16];
    return r;
  }
  const auto regs = process.Registers(request.threadId);
  if (!regs) return std::nullopt;
  r.values = {{"rax", regs->rax}, {"rbx", regs->rbx}, {"rcx", regs->rcx},      {"rdx", regs->rdx}, {"rsi", regs->rsi},
              {"rdi", regs->rdi}, {"rbp", regs->rbp}, {"rsp", regs->rsp},      {"r8", regs->r8},   {"r9", regs->r9},
              {"r10", regs->r10}, {"r11", regs->r11}, {"r12", regs->r12},      {"r13", regs->r13}, {"r14", regs->r14},
              {"r15", regs->r15}, {"rip", regs->rip}, {"eflags", regs->eflags}};
  r.sp = regs->rsp;
  r.pc = regs->rip;
  return r;
#else
  (void)request;
  (void)process;
  return std::nullopt;
#endif
}

const SystemReaders kSystem{OperatingSystem, ComputerName, UserName};

}  // namespace

// A freeze always gets the fixed text, whatever message the request carries.
std::string FailureMessage(const CrashRequest& request) {
  if (request.kind == FailureKind::Freeze) return std::string(crashsettings::FrozenMsg);
  return request.message;
}

std::string BuildReport(const CrashRequest& request, TracedProcess& process, const ReportSections& sections,
                        const std::string& programPath) {
  // Every part read from the process or the system is read defensively: one
  // that fails says so in one line and the rest of the report still comes.
  std::optional<Registers> registers;
  // Tells two cases apart: registers that are merely absent leave this empty and their section
  // out, while a failed read fills it and the section gives the reason.
  std::string registersUnread;
  try {
    registers = RegistersOf(request, process);
  } catch (...) {
    registersUnread = FailureReason();
  }
  std::vector<ThreadStack> stacks;
  // After a failed read stacks stays empty, so no live stack is found below; frames of a throw can
  // still be reported.
  std::string stacksUnread;
  try {
    stacks = process.Stacks();
  } catch (...) {
    stacksUnread = FailureReason();
  }

  // The failing thread's stack: where the exception was thrown, or where the
  // thread stood when the signal struck or the freeze was seen.
  std::vector<StackFrame> failing;
  std::string failingTitle;
  // An iterator into stacks, valid until the failing thread's entry is erased; it is not used
  // after that.
  const auto live =
      std::find_if(stacks.begin(), stacks.end(), [&](const ThreadStack& s) { return s.tid == request.threadId; });
  const std::string threadName = request.threadId == process.Pid() ? "main thread" : "thread";
  const std::string threadLabel =
      threadName + " " + std::to_string(request.threadId) + " \"" + ThreadName(process.Pid(), request.threadId) + "\"";
  // Recorded throw frames win over the live stack. The loop is bounded by the array's size too, so
  // a larger count in the request cannot lead past its end.
  if (request.throwFrameCount > 0) {
    for (std::uint32_t i = 0; i < request.throwFrameCount && i < kMaxThrowFrames; ++i) {
      try {
        failing.push_back(process.Symbolize(request.throwFrames[i], false));
      } catch (...) {
        // The address alone is still worth its line.
        StackFrame bare;
        bare.pc = request.throwFrames[i];
        bare.function = UnreadValue(FailureReason());
        failing.push_back(std::move(bare));
      }
    }
    failingTitle = threadLabel + ", where the exception was thrown:";
  } else if (live != stacks.end()) {
    // A copy, so trimming it leaves stacks alone and erasing the live entry does not touch it.
    failing = live->frames;
    if (request.kind == FailureKind::Signal && registers) {
      // Leave out the signal handler's own frames: start where the signal struck.
      const auto struck =
          std::find_if(failing.begin(), failing.end(), [&](const StackFrame& f) { return f.pc == registers->pc; });
      // With frames handler, trampoline, A, B and the saved pc in A, A and B remain. If no frame
      // has exactly that pc, the whole stack is kept.
      if (struck != failing.end()) failing.erase(failing.begin(), struck);
    }
    failingTitle = threadLabel + (request.kind == FailureKind::Freeze ? ", frozen:" : ", where it failed:");
  }
  // An exception's thread now only waits for this report; its live stack says nothing.
  if (request.kind == FailureKind::Exception && live != stacks.end()) stacks.erase(live);

  // One list of keys per thread, filled in the same pass as the printed text, so both cover the
  // same threads in the same order.
  std::vector<std::vector<std::string>> otherKeys;
  std::string otherText;
  for (const ThreadStack& stack : stacks) {
    if (stack.tid == request.threadId) continue;
    otherKeys.push_back(FrameKeys(stack.frames));
    otherText += (stack.tid == process.Pid() ? "main thread " : "thread ") + std::to_string(stack.tid) + " \"" +
                 stack.name + "\":\n";
    for (const StackFrame& frame : stack.frames) otherText += FrameLine(frame);
  }

  std::string report = ReportHeader(request, programPath, TARNWELL_VERSION, kSystem);
  // Made from the failing frames after trimming, so the signal handler's own frames removed above
  // do not count.
  report += layout::HeaderLine(layout::kChecksums,
                               layout::FormatChecksums(CallStackChecksums(FrameKeys(failing), otherKeys)));

  report += layout::SectionLine("call stacks", "all threads, the failing one first");
  // Empty when there were neither throw frames nor a live stack for the failing thread.
  if (!failingTitle.empty()) report += failingTitle + '\n';
  for (const StackFrame& frame : failing) report += FrameLine(frame);
  if (!stacksUnread.empty()) report += CouldNotBeRead(stacksUnread);
  report += otherText;

  if (crashsettings::CpuRegs && (registers || !registersUnread.empty())) {
    report += layout::SectionLine("processor registers", threadLabel);
    report += registers ? RegisterLines(registers->values) : CouldNotBeRead(registersUnread);
  }
  if (registers && crashsettings::StackDump) {
    report += layout::SectionLine("stack dump", threadLabel + " from " + HexAddress(registers->sp));
    report +=
        Guarded([&] { return StackDumpLines(process.ReadMemory(registers->sp, kStackDumpBytes), registers->sp); });
  }
  if (crashsettings::ShowDisAsm) {
    std::optional<std::uint64_t> where;
    if (request.throwFrameCount > 0) {
      // A return address points behind its call, so the bytes before it are searched for the call
      // itself. For 0x401005 the seven bytes from 0x400ffe are read; a five-byte call there starts
      // at 0x401000. If reading fails, the return address is used.
      const std::uint64_t returnAddress = request.throwFrames[0];
      try {
        where = CallSiteBefore(process.ReadMemory(returnAddress - 7, 7), returnAddress);
      } catch (...) {
        where = returnAddress;
      }
    } else if (registers) {
      where = registers->pc;
    }
    // Without throw frames and without registers there is no address, and the section is left out.
    if (where) {
      report += layout::SectionLine("disassembly", "at " + HexAddress(*where));
      report += Guarded([&] {
        const std::string code =
            Disassemble(process.ReadMemory(*where, crashsettings::LimitDisAsm * kLongestInstruction), *where,
                        crashsettings::LimitDisAsm);
        // Empty when not even the first bytes decode as an instruction.
        return code.empty() ? std::string("no readable code\n") : code;
      });
    }
  }
  // Added before the clean-up below, so that trailing line breaks are stripped and SafeText is
  // applied once over everything, these sections included.
  report += sections.Render(crashsettings::Plugins, process);
  while (!report.empty() && report.back() == '\n') report.pop_back();
  // Thread, module and process names and the hardware's strings are anyone's text.
  return SafeText(report);
}

// Uses the same system readers as BuildReport, so both kinds of report describe the machine alike.
std::string UnreadProcessReport(const CrashRequest& request, const std::string& programPath, std::string_view reason) {
  return HeaderOnlyReport(request, programPath, TARNWELL_VERSION, kSystem, reason);
}

}  // namespace tarnwell
