#include "crashhandler/win32/ReportBuilder.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "crash/common/CallStackChecksums.h"
#include "crash/common/CrashSettings.h"
#include "crash/common/ReportDumps.h"
#include "crash/common/ReportLayout.h"
#include "crash/common/ReportParts.h"
#include "crashhandler/win32/ReportSections.h"
#ifdef TARNWELL_DISASSEMBLY
#include "crashhandler/report/Disassembly.h"
#endif
#include "crashhandler/win32/TargetProcess.h"
#include "platform/win32/WideText.h"
#include "utils/SafeText.h"

namespace tarnwell {

namespace layout = reportlayout;

namespace {

// Counted from the stack pointer upwards, towards the callers.
constexpr std::size_t kStackDumpBytes = 256;
// The x86-64 limit in bytes, so this many for each wanted instruction is enough to decode them
// all.
constexpr std::size_t kLongestInstruction = 15;

std::string OperatingSystem() {
  // GetVersionEx answers what the manifest asks for; ntdll tells the truth.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  // ntdll is loaded in every Windows process, so its handle can be fetched without loading or
  // releasing it.
  const auto get = reinterpret_cast<GetVersion>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // RtlGetVersion returns an NTSTATUS, where 0 is success. A result reads like "Windows 10.0 build
  // 19045".
  if (get == nullptr || get(&version) != 0) return "Windows";
  return "Windows " + std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) +
         " build " + std::to_string(version.dwBuildNumber);
}

std::string ComputerName() {
  std::array<wchar_t, MAX_COMPUTERNAME_LENGTH + 1> name{};
  // Counts characters with the terminator, as GetComputerNameW expects on the way in.
  DWORD size = static_cast<DWORD>(name.size());
  return ::GetComputerNameW(name.data(), &size) ? TextFromWide(name.data()) : "unknown";
}

std::string UserName() {
  std::array<wchar_t, 257> name{};
  DWORD size = static_cast<DWORD>(name.size());
  return ::GetUserNameW(name.data(), &size) ? TextFromWide(name.data()) : "unknown";
}

// What the checksums and support staff go by: the same in every run, whatever the load addresses.
std::string Key(const CodeFrame& frame) {
  // Code outside every listed module has no base to count from; its address would differ between
  // runs, so it is left out of the key.
  if (frame.modulePath.empty()) return "?";
  // The offset stays the same wherever the module is loaded: pc 0x7ff612341234 with base
  // 0x7ff612340000 gives 0x1234.
  return FrameKey(std::filesystem::path(frame.modulePath).filename().string(), frame.pc - frame.moduleBase);
}

// Address and key are in every line; source and function are added only where the symbols gave
// them, so a frame without debug information is still listed.
std::string FrameLine(const CodeFrame& frame) {
  std::string line = "  " + HexAddress(frame.pc) + "  " + Key(frame);
  if (!frame.sourceFile.empty()) {
    line += "  " + std::filesystem::path(frame.sourceFile).filename().string() + ":" + std::to_string(frame.sourceLine);
  }
  if (!frame.function.empty()) line += "  " + frame.function;
  return line + '\n';
}

// thread is null when the failing thread is not in the list; the label then has the id and an
// empty name. Otherwise it reads like: main thread 4711 "render".
std::string ThreadLabel(const ThreadState* thread, DWORD id) {
  const bool main = thread != nullptr && thread->main;
  return (main ? "main thread " : "thread ") + std::to_string(id) + " \"" + (thread ? thread->name : "") + "\"";
}

// The failing thread's context as the program saw it at the fault, from
// the registers in the order the program copied them (x86-64 mcontext).
std::unique_ptr<CONTEXT> ContextFromRequest(const CrashRequest& request) {
  auto context = std::make_unique<CONTEXT>();
  context->ContextFlags = CONTEXT_FULL;
  // The order must match request.registers entry by entry, from index 0 for r8 to 16 for rip. A
  // swapped pair would show values under the wrong names and, for rsp or rip, spoil the stack
  // walk. The flags follow at index 17.
  DWORD64* const slots[] = {&context->R8,  &context->R9,  &context->R10, &context->R11, &context->R12, &context->R13,
                            &context->R14, &context->R15, &context->Rdi, &context->Rsi, &context->Rbp, &context->Rbx,
                            &context->Rdx, &context->Rax, &context->Rcx, &context->Rsp, &context->Rip};
  for (std::size_t i = 0; i < std::size(slots); ++i) *slots[i] = request.registers[i];
  context->EFlags = static_cast<DWORD>(request.registers[17]);
  return context;
}

// The order in which the report prints them, which is independent of the copying order in
// ContextFromRequest.
std::vector<std::pair<const char*, std::uint64_t>> RegistersOf(const CONTEXT& c) {
  return {{"rax", c.Rax}, {"rbx", c.Rbx}, {"rcx", c.Rcx}, {"rdx", c.Rdx}, {"rsi", c.Rsi}, {"rdi", c.Rdi},
          {"rbp", c.Rbp}, {"rsp", c.Rsp}, {"r8", c.R8},   {"r9", c.R9},   {"r10", c.R10}, {"r11", c.R11},
          {"r12", c.R12}, {"r13", c.R13}, {"r14", c.R14}, {"r15", c.R15}, {"rip", c.Rip}, {"eflags", c.EFlags}};
}

const SystemReaders kSystem{OperatingSystem, ComputerName, UserName};

// A frame where the exception was thrown; one that cannot be named is still
// worth its line by its address.
CodeFrame ThrowFrame(const TargetProcess& process, std::uint64_t pc) {
  try {
    return process.Symbolize(pc, true);
  } catch (...) {
    CodeFrame bare;
    bare.pc = pc;
    bare.function = UnreadValue(FailureReason());
    return bare;
  }
}

// A thread's stack as the report's lines and the checksums' keys. A walk
// that fails says so where its frames would stand.
struct StackText {
  std::vector<std::string> keys;
  std::string lines;
};

StackText TextOf(const std::function<std::vector<CodeFrame>()>& walk) {
  StackText text;
  try {
    for (const CodeFrame& frame : walk()) {
      text.keys.push_back(Key(frame));
      text.lines += FrameLine(frame);
    }
  } catch (...) {
    text.lines += "  " + CouldNotBeRead(FailureReason());
  }
  return text;
}

// At the failure: the call that threw, or the faulting instruction.
std::string DisassemblySection(const CrashRequest& request, const TargetProcess& process, const CONTEXT* context) {
#ifdef TARNWELL_DISASSEMBLY
  std::optional<std::uint64_t> where;
  if (request.throwFrameCount > 0) {
    const std::uint64_t returnAddress = request.throwFrames[0];
    try {
      where = CallSiteBefore(process.ReadMemory(returnAddress - 7, 7), returnAddress);
    } catch (...) {
      where = returnAddress;
    }
  } else if (context != nullptr) {
    where = context->Rip;
  }
  if (!where) return {};
  return layout::SectionLine("disassembly", "at " + HexAddress(*where)) + Guarded([&] {
           const std::string code =
               Disassemble(process.ReadMemory(*where, crashsettings::LimitDisAsm * kLongestInstruction), *where,
                           crashsettings::LimitDisAsm);
           return code.empty() ? std::string("no readable code\n") : code;
         });
#else
  (void)request;
  (void)process;
  (void)context;
  return layout::SectionLine("disassembly") + "not available: this build has no disassembler\n";
#endif
}

}  // namespace

std::string BuildReport(const CrashRequest& request, const TargetProcess& process,
                        const std::vector<ThreadState>& threads, const std::string& programPath) {
  // Every part read from the program or the system is read defensively: one
  // that fails says so in one line and the rest of the report still comes.
  const DWORD failingId = static_cast<DWORD>(request.threadId);
  const auto live =
      std::find_if(threads.begin(), threads.end(), [&](const ThreadState& t) { return t.id == failingId; });
  const ThreadState* failingThread = live != threads.end() ? &*live : nullptr;
  const std::string threadLabel = ThreadLabel(failingThread, failingId);

  // Where the failure's registers come from: the fault's own, else the
  // suspended thread's (it now waits for this report, but it is all there is).
  std::unique_ptr<CONTEXT> failingContext;
  if (request.hasRegisters) {
    failingContext = ContextFromRequest(request);
  } else if (failingThread != nullptr && failingThread->context) {
    failingContext = std::make_unique<CONTEXT>(*failingThread->context);
  }

  StackText failing;
  std::string failingTitle;
  if (request.throwFrameCount > 0) {
    failing = TextOf([&] {
      std::vector<CodeFrame> frames;
      for (std::uint32_t i = 0; i < request.throwFrameCount && i < kMaxThrowFrames; ++i)
        frames.push_back(ThrowFrame(process, request.throwFrames[i]));
      return frames;
    });
    failingTitle = threadLabel + ", where the exception was thrown:";
  } else if (failingContext) {
    const HANDLE handle = failingThread ? failingThread->handle.get() : nullptr;
    failing = TextOf([&] { return process.Walk(handle, *failingContext); });
    failingTitle = threadLabel + (request.hasRegisters ? ", where it failed:" : ":");
  }

  std::vector<std::vector<std::string>> otherKeys;
  std::string otherText;
  for (const ThreadState& thread : threads) {
    // The failing thread now only waits for this report; its live stack says nothing.
    if (thread.id == failingId) continue;
    otherText += ThreadLabel(&thread, thread.id) + ":\n";
    if (!thread.context) {
      otherKeys.emplace_back();
      otherText += "  (registers not readable)\n";
      continue;
    }
    StackText stack = TextOf([&] { return process.Walk(thread.handle.get(), *thread.context); });
    otherKeys.push_back(std::move(stack.keys));
    otherText += stack.lines;
  }

  std::string report = ReportHeader(request, programPath, TARNWELL_VERSION, kSystem);
  report +=
      layout::HeaderLine(layout::kChecksums, layout::FormatChecksums(CallStackChecksums(failing.keys, otherKeys)));

  report += layout::SectionLine("call stacks", "all threads, the failing one first");
  if (!failingTitle.empty()) report += failingTitle + '\n';
  report += failing.lines;
  report += otherText;

  if (failingContext && crashsettings::CpuRegs) {
    report += layout::SectionLine("processor registers", threadLabel);
    report += Guarded([&] { return RegisterLines(RegistersOf(*failingContext)); });
  }
  if (failingContext && crashsettings::StackDump) {
    report += layout::SectionLine("stack dump", threadLabel + " from " + HexAddress(failingContext->Rsp));
    report += Guarded(
        [&] { return StackDumpLines(process.ReadMemory(failingContext->Rsp, kStackDumpBytes), failingContext->Rsp); });
  }
  if (crashsettings::ShowDisAsm) report += DisassemblySection(request, process, failingContext.get());
  report += RenderSections(crashsettings::Plugins, StandardSections(process));
  while (!report.empty() && report.back() == '\n') report.pop_back();
  // Thread, module and process names and the devices' names are anyone's text.
  return SafeText(report);
}

std::string UnreadProcessReport(const CrashRequest& request, const std::string& programPath, std::string_view reason) {
  return HeaderOnlyReport(request, programPath, TARNWELL_VERSION, kSystem, reason);
}

}  // namespace tarnwell
