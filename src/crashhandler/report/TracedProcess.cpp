/*
 * Stops the threads of another process with ptrace and reads their stacks, registers, memory and
 * modules while they stand still. The constructor does the stopping first and then hands the
 * process to libdwfl, because the unwinder is told to take the threads as already stopped. Stacks
 * unwinds each of them and passes every frame's address to Symbolize, which can also be called
 * alone. The destructor ends the libdwfl session and then lets the threads run on. When libdwfl
 * can't be set up, registers and memory can still be read, and stacks come back empty.
 */
#include "crashhandler/report/TracedProcess.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "crash/common/Demangle.h"

namespace tarnwell {

namespace {

// libdwfl keeps a pointer to this table, so it must outlive every session begun with it; hence it
// is a constant at namespace scope.
const Dwfl_Callbacks kCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    nullptr,
};

// A process that is already gone gives an empty set: the iterator reports the error in ec and
// starts at its end. Entries that don't begin with a number are passed over.
std::set<pid_t> TaskIds(pid_t pid) {
  std::set<pid_t> ids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const std::string name = entry.path().filename().string();
    pid_t tid = 0;
    if (std::from_chars(name.data(), name.data() + name.size(), tid).ec == std::errc()) ids.insert(tid);
  }
  return ids;
}

// Carried through libdwfl's void* argument, since its C callbacks can't capture anything.
struct UnwindState {
  TracedProcess* process;
  std::vector<ThreadStack>* stacks;
};

// Bounds the unwind of a runaway recursion or of a corrupt stack that loops.
constexpr std::size_t kMaxFrames = 256;

}  // namespace

void TracedProcess::DwflDeleter::operator()(Dwfl* dwfl) const { dwfl_end(dwfl); }

// Gives an empty name when the thread has ended and its file can't be opened.
std::string ThreadName(pid_t pid, pid_t tid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

TracedProcess::TracedProcess(pid_t pid) : pid_(pid), dwfl_(dwfl_begin(&kCallbacks)) {
  // Threads may start while others are being stopped: go round until none is new.
  std::set<pid_t> seen;
  for (bool found = true; found;) {
    found = false;
    for (const pid_t tid : TaskIds(pid)) {
      // Each id is tried once. A thread that can't be seized therefore doesn't count as new in the
      // next round, and the outer loop comes to an end.
      if (!seen.insert(tid).second) continue;
      found = true;
      // Seizing alone leaves the thread running; the interrupt below is what stops it, without
      // sending it a SIGSTOP.
      if (ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) continue;
      if (ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) != 0) {
        ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        continue;
      }
      // The bits of status above the low 16 hold the ptrace event. The stop asked for by the
      // interrupt has an event there, while an ordinary signal stop has 0, and this tells the two
      // apart below. __WALL makes the wait cover threads whatever kind of clone they are.
      int status = 0;
      pid_t waited;
      do {
        waited = waitpid(tid, &status, __WALL);
      } while (waited < 0 && errno == EINTR);
      // A thread that ended before it could stop reports an exit here and is left out.
      if (waited != tid || !WIFSTOPPED(status)) continue;
      // A signal that arrived first stopped the thread instead; hand it back later.
      if ((status >> 16) == 0 && WSTOPSIG(status) != SIGTRAP) pendingSignals_[tid] = WSTOPSIG(status);
      stopped_.push_back(tid);
    }
  }
  // Stacks finds thread ids here by binary search, so the order is needed and not just neat.
  std::sort(stopped_.begin(), stopped_.end());
  if (dwfl_) {
    dwfl_report_begin(dwfl_.get());
    const bool reported = dwfl_linux_proc_report(dwfl_.get(), pid) == 0;
    dwfl_report_end(dwfl_.get(), nullptr, nullptr);
    // The modules must be reported before attaching. The final true says that the threads are
    // already under ptrace and stopped, so libdwfl neither attaches to them nor detaches them
    // itself.
    unwindReady_ = reported && dwfl_linux_proc_attach(dwfl_.get(), pid, true) == 0;
  }
}

TracedProcess::~TracedProcess() {
  // libdwfl must be finished with the threads before they run again.
  dwfl_.reset();
  for (const pid_t tid : stopped_) {
    const auto pending = pendingSignals_.find(tid);
    // Signal 0 detaches without delivering anything; otherwise the thread gets the signal that was
    // held back when it was stopped.
    const long signal = pending == pendingSignals_.end() ? 0 : pending->second;
    ptrace(PTRACE_DETACH, tid, nullptr, reinterpret_cast<void*>(signal));
  }
}

std::optional<user_regs_struct> TracedProcess::Registers(pid_t tid) const {
  user_regs_struct regs{};
  // Fails for a thread that this tracer doesn't hold stopped, for instance one that has since been
  // killed.
  if (ptrace(PTRACE_GETREGS, tid, nullptr, &regs) != 0) return std::nullopt;
  return regs;
}

std::vector<std::uint8_t> TracedProcess::ReadMemory(std::uint64_t address, std::size_t size) const {
  std::vector<std::uint8_t> bytes(size);
  iovec local{bytes.data(), size};
  iovec remote{reinterpret_cast<void*>(address), size};
  const ssize_t n = process_vm_readv(pid_, &local, 1, &remote, 1, 0);
  // A failed read returns -1 and gives an empty vector, so callers must check the size before
  // using the bytes.
  bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return bytes;
}

StackFrame TracedProcess::Symbolize(std::uint64_t pc, bool activation) {
  StackFrame frame;
  // The frame keeps the address as given, and only the lookup steps back by one. A five-byte call
  // at 0x1000 returns to 0x1005, so 0x1004 is looked up, which still lies in the call. Zero is
  // left alone, as it would wrap round to the highest address.
  frame.pc = pc;
  frame.activation = activation;
  if (!dwfl_) return frame;
  // A return address lies after its call, which may be a function's last instruction.
  const Dwarf_Addr lookup = activation || pc == 0 ? pc : pc - 1;
  Dwfl_Module* module = dwfl_addrmodule(dwfl_.get(), lookup);
  if (module == nullptr) return frame;
  Dwarf_Addr start = 0;
  const char* name = dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
  frame.modulePath = name != nullptr ? name : "";
  frame.moduleStart = start;
  GElf_Off offset = 0;
  GElf_Sym symbol{};
  const char* function = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
  if (function != nullptr) frame.function = Demangled(function);
  if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
    int lineNumber = 0;
    const char* source = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
    if (source != nullptr) frame.sourceFile = source;
    frame.sourceLine = lineNumber;
  }
  return frame;
}

std::vector<ThreadStack> TracedProcess::Stacks() {
  std::vector<ThreadStack> stacks;
  if (!unwindReady_) return stacks;
  UnwindState state{this, &stacks};
  dwfl_getthreads(
      dwfl_.get(),
      [](Dwfl_Thread* thread, void* arg) -> int {
        auto& s = *static_cast<UnwindState*>(arg);
        const pid_t tid = dwfl_thread_tid(thread);
        const auto& stopped = s.process->Threads();
        // Threads that couldn't be stopped are skipped; DWARF_CB_OK here means go on to the next
        // thread.
        if (!std::binary_search(stopped.begin(), stopped.end(), tid)) return DWARF_CB_OK;
        ThreadStack stack{tid, ThreadName(s.process->Pid(), tid), {}};
        struct FrameState {
          TracedProcess* process;
          ThreadStack* stack;
        } frameState{s.process, &stack};
        // An unwind that ends early (no CFI, a corrupt stack) keeps the frames found so far.
        dwfl_thread_getframes(
            thread,
            [](Dwfl_Frame* frame, void* frameArg) -> int {
              auto& f = *static_cast<FrameState*>(frameArg);
              Dwarf_Addr pc = 0;
              bool activation = false;
              if (!dwfl_frame_pc(frame, &pc, &activation)) return DWARF_CB_ABORT;
              f.stack->frames.push_back(f.process->Symbolize(pc, activation));
              // The check follows the push, so the 256th frame is kept and then ends the unwind.
              return f.stack->frames.size() < kMaxFrames ? DWARF_CB_OK : DWARF_CB_ABORT;
            },
            &frameState);
        // A thread whose unwind gave no frames is still listed, with its id and name.
        s.stacks->push_back(std::move(stack));
        return DWARF_CB_OK;
      },
      &state);
  std::sort(stacks.begin(), stacks.end(), [](const ThreadStack& a, const ThreadStack& b) { return a.tid < b.tid; });
  return stacks;
}

std::vector<LoadedModule> TracedProcess::Modules() {
  std::vector<LoadedModule> modules;
  if (!dwfl_) return modules;
  dwfl_getmodules(
      dwfl_.get(),
      [](Dwfl_Module* module, void**, const char* name, Dwarf_Addr start, void* arg) -> int {
        // Loading the ELF also reads its build id; files that are no ELF (locale data) are left out.
        GElf_Addr bias = 0;
        if (dwfl_module_getelf(module, &bias) == nullptr) return DWARF_CB_OK;
        LoadedModule loaded;
        loaded.path = name != nullptr ? name : "";
        loaded.start = start;
        dwfl_module_info(module, nullptr, nullptr, &loaded.end, nullptr, nullptr, nullptr, nullptr);
        const unsigned char* bits = nullptr;
        GElf_Addr where = 0;
        // The length is 0 or negative when there is no build id, so the loop doesn't run and
        // buildId stays empty. Two digits a byte keep leading zeros: 0x0a, 0xff give "0aff".
        const int length = dwfl_module_build_id(module, &bits, &where);
        for (int i = 0; i < length; ++i) {
          char hex[3];
          std::snprintf(hex, sizeof hex, "%02x", bits[i]);
          loaded.buildId += hex;
        }
        static_cast<std::vector<LoadedModule>*>(arg)->push_back(std::move(loaded));
        return DWARF_CB_OK;
      },
      &modules, 0);
  std::sort(modules.begin(), modules.end(),
            [](const LoadedModule& a, const LoadedModule& b) { return a.start < b.start; });
  return modules;
}

}  // namespace tarnwell
