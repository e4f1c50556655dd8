/*
 * Examines another process from outside: lists its modules, reads its memory, turns code addresses
 * into module, function and source line, and walks a thread's x64 stack from its registers.
 * TargetProcess lists the modules once, at construction, and opens a DbgHelp session for them;
 * Symbolize and Walk rest on both until the destructor ends the session. SuspendedThreads stops a
 * process's threads through a ledger owned elsewhere and keeps each one's registers, the kind of
 * context Walk starts from.
 */
#include "crashhandler/win32/TargetProcess.h"

#include <dbghelp.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "crash/common/Demangle.h"
#include "crashhandler/win32/SuspensionLedger.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

// Bounds the walk of a runaway recursion or a damaged stack.
constexpr std::size_t kMostFrames = 256;
constexpr int kSnapshotRounds = 4;
constexpr int kStillTries = 10;
constexpr DWORD kStillMomentMs = 5;

std::vector<LoadedModule> ListModules(DWORD process) {
  std::vector<LoadedModule> modules;
  const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process));
  // A failed snapshot is INVALID_HANDLE_VALUE, not null. The list then stays empty, and no address
  // is matched to a module.
  if (snapshot.get() == INVALID_HANDLE_VALUE) return modules;
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Module32FirstW(snapshot.get(), &entry); more; more = ::Module32NextW(snapshot.get(), &entry)) {
    modules.push_back(
        {TextFromWide(entry.szExePath), reinterpret_cast<std::uintptr_t>(entry.modBaseAddr), entry.modBaseSize});
  }
  std::sort(modules.begin(), modules.end(), [](const auto& a, const auto& b) { return a.base < b.base; });
  return modules;
}

// A thread's name, where the system keeps one (Windows 10 and later).
std::string ThreadName(HANDLE thread) {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  // Looked up at run time, so the handler still starts where kernel32 lacks this function; the
  // thread then simply has no name.
  const auto get = reinterpret_cast<GetDescription>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR description = nullptr;
  if (get == nullptr || FAILED(get(thread, &description)) || description == nullptr) return {};
  // The system allocated the description, so it is copied before LocalFree gives it back.
  std::string name = TextFromWide(description);
  ::LocalFree(description);
  return name;
}

std::unique_ptr<CONTEXT> ReadContext(HANDLE thread) {
  auto context = std::make_unique<CONTEXT>();
  // The flags choose what GetThreadContext fills in. CONTEXT_FULL includes Rip, Rsp and Rbp, from
  // which Walk starts. The thread must be suspended, or the registers mean nothing.
  context->ContextFlags = CONTEXT_FULL;
  if (!::GetThreadContext(thread, context.get())) return nullptr;
  return context;
}

ULONGLONG CreationTime(HANDLE thread) {
  FILETIME created{};
  FILETIME unused[3]{};
  // All ones is the largest value, so a thread whose time cannot be read never counts as the
  // earliest.
  if (!::GetThreadTimes(thread, &created, &unused[0], &unused[1], &unused[2])) return ~0ULL;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

// Members are initialised in the order the class declares them, so id_ must stay declared before
// modules_, which is built from it. The process handle is borrowed: it is not closed here and must
// stay open as long as this object lives.
TargetProcess::TargetProcess(HANDLE process)
    : process_(process), id_(::GetProcessId(process)), modules_(ListModules(id_)) {
  ::SymSetOptions(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_FAIL_CRITICAL_ERRORS);
  // The program's own modules only, each read when a frame first needs it:
  // letting DbgHelp find them itself reads far more (under wine, every
  // Unix library behind them too) and takes seconds.
  symbols_ = ::SymInitializeW(process_, nullptr, FALSE) != 0;
  // Without a symbol session frames still get their module and its base, but no function or line.
  if (!symbols_) return;
  for (const LoadedModule& module : modules_) {
    const std::wstring path = WideFromText(module.path);
    ::SymLoadModuleExW(process_, nullptr, path.c_str(), nullptr, module.base, static_cast<DWORD>(module.size), nullptr,
                       0);
  }
}

TargetProcess::~TargetProcess() {
  if (symbols_) ::SymCleanup(process_);
}

std::vector<std::uint8_t> TargetProcess::ReadMemory(std::uint64_t address, std::size_t size) const {
  std::vector<std::uint8_t> bytes(size);
  SIZE_T got = 0;
  if (::ReadProcessMemory(process_, reinterpret_cast<const void*>(address), bytes.data(), size, &got)) return bytes;
  // Partly unreadable: as much as lies before the first unreadable page.
  got = 0;
  for (std::size_t done = 0; done < size;) {
    // The end of the current page, counted from address, so no chunk crosses into a page that may
    // be unreadable. From 0x1ff0 the first chunk ends at 0x2000 and has 16 bytes; the next can
    // take the whole page up to 0x3000.
    const std::size_t pageEnd = ((address + done) | 0xfff) + 1 - address;
    const std::size_t chunk = std::min(size, pageEnd) - done;
    SIZE_T read = 0;
    if (!::ReadProcessMemory(process_, reinterpret_cast<const void*>(address + done), bytes.data() + done, chunk,
                             &read) ||
        read == 0)
      break;
    done += read;
    got = done;
  }
  // Cuts off the zeros the buffer was filled with, so they are not taken for memory that was read.
  bytes.resize(got);
  return bytes;
}

CodeFrame TargetProcess::Symbolize(std::uint64_t pc, bool returnAddress) const {
  CodeFrame frame;
  frame.pc = pc;
  const auto holder = std::find_if(modules_.begin(), modules_.end(),
                                   [pc](const LoadedModule& m) { return pc >= m.base && pc < m.base + m.size; });
  if (holder != modules_.end()) {
    frame.modulePath = holder->path;
    frame.moduleBase = holder->base;
  }
  if (!symbols_) return frame;
  // The call instruction, not the one after it, which may belong to the next line or function.
  const DWORD64 lookup = returnAddress && pc > 0 ? pc - 1 : pc;
  // The name is written behind the structure, so the buffer holds both and is aligned for the
  // structure.
  alignas(SYMBOL_INFOW) std::array<unsigned char, sizeof(SYMBOL_INFOW) + MAX_SYM_NAME * sizeof(wchar_t)> storage{};
  auto* symbol = reinterpret_cast<SYMBOL_INFOW*>(storage.data());
  symbol->SizeOfStruct = sizeof(SYMBOL_INFOW);
  symbol->MaxNameLen = MAX_SYM_NAME;
  DWORD64 displacement = 0;
  if (::SymFromAddrW(process_, lookup, &displacement, symbol)) {
    frame.function = Demangled(TextFromWide(std::wstring(symbol->Name, symbol->NameLen)).c_str());
  }
  IMAGEHLP_LINEW64 line{};
  line.SizeOfStruct = sizeof line;
  // Receives the distance in bytes from the start of the line, not a text column.
  DWORD column = 0;
  if (::SymGetLineFromAddrW64(process_, lookup, &column, &line) && line.FileName != nullptr) {
    frame.sourceFile = TextFromWide(line.FileName);
    frame.sourceLine = line.LineNumber;
  }
  return frame;
}

std::vector<CodeFrame> TargetProcess::Walk(HANDLE thread, const CONTEXT& context) const {
  std::vector<CodeFrame> frames;
  // A call through a bad pointer stops where no code is: go on from the
  // return address the call left on top of the stack.
  if (Symbolize(context.Rip, false).modulePath.empty()) {
    // A short read leaves the return address 0, and the ordinary walk below is used instead.
    const std::vector<std::uint8_t> top = ReadMemory(context.Rsp, sizeof(DWORD64));
    DWORD64 returnAddress = 0;
    if (top.size() == sizeof returnAddress) std::memcpy(&returnAddress, top.data(), sizeof returnAddress);
    if (returnAddress != 0 && !Symbolize(returnAddress, true).modulePath.empty()) {
      // Undoes the call: Rip goes back to the caller and the 8 bytes it pushed are dropped, so Rsp
      // 0x1000 becomes 0x1008.
      CONTEXT caller = context;
      caller.Rip = returnAddress;
      caller.Rsp += sizeof(DWORD64);
      frames.push_back(Symbolize(context.Rip, false));
      // Goes only one level deep, since the new Rip lies in a known module. The frame limit counts
      // for the inner walk alone, so this stack can reach 257 frames.
      for (CodeFrame& frame : Walk(thread, caller)) frames.push_back(std::move(frame));
      // The caller's first frame is a return address, named by its call.
      if (frames.size() > 1) frames[1] = Symbolize(returnAddress, true);
      return frames;
    }
  }
  // StackWalk64 changes the context it walks with.
  auto walking = std::make_unique<CONTEXT>(context);
  STACKFRAME64 frame{};
  frame.AddrPC.Offset = context.Rip;
  frame.AddrPC.Mode = AddrModeFlat;
  frame.AddrStack.Offset = context.Rsp;
  frame.AddrStack.Mode = AddrModeFlat;
  frame.AddrFrame.Offset = context.Rbp;
  frame.AddrFrame.Mode = AddrModeFlat;
  // The unwinding callbacks below need the DbgHelp session; without it only the innermost frame is
  // given.
  if (!symbols_) {
    frames.push_back(Symbolize(context.Rip, false));
    return frames;
  }
  while (frames.size() < kMostFrames && ::StackWalk64(IMAGE_FILE_MACHINE_AMD64, process_, thread, &frame, walking.get(),
                                                      nullptr, SymFunctionTableAccess64, SymGetModuleBase64, nullptr)) {
    if (frame.AddrPC.Offset == 0) break;
    // Only the first frame is where the thread stopped; those after it are return addresses.
    frames.push_back(Symbolize(frame.AddrPC.Offset, !frames.empty()));
  }
  // A caller gets at least one frame, even when the walk yields none.
  if (frames.empty()) frames.push_back(Symbolize(context.Rip, false));
  return frames;
}

// The ledger is kept by reference and used again on destruction, so it must outlive this object.
SuspendedThreads::SuspendedThreads(DWORD process, SuspensionLedger& ledger) : ledger_(ledger) {
  try {
    SuspendAll(process);
  } catch (...) {
    // No destructor runs for what was never made: the program must not stay stopped.
    ledger_.ResumeAll();
    throw;
  }
}

void SuspendedThreads::SuspendAll(DWORD process) {
  // Threads started while the first ones were being suspended are found by
  // the next round.
  for (int round = 0; round < kSnapshotRounds; ++round) {
    // A thread snapshot covers the whole system whatever process is asked for, hence the owner
    // check below.
    const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE) break;
    bool found = false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry)) {
      if (entry.th32OwnerProcessID != process) continue;
      const DWORD id = entry.th32ThreadID;
      // Already stopped in an earlier round; a second suspension would also count as a new find
      // and keep the rounds going.
      if (std::any_of(threads_.begin(), threads_.end(), [id](const ThreadState& t) { return t.id == id; })) continue;
      ThreadState state;
      state.id = id;
      state.handle.reset(
          ::OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_LIMITED_INFORMATION, FALSE, id));
      // Room first: a thread suspended here must be kept, to be resumed.
      threads_.reserve(threads_.size() + 1);
      // A thread that cannot be opened or suspended is not kept, so a later round, if there is
      // one, tries it again.
      if (!state.handle || !ledger_.Suspend(state.handle.get())) continue;
      found = true;
      threads_.push_back(std::move(state));
    }
    if (!found) break;
  }
  // From here threads_ no longer grows, so the pointer to the earliest created thread stays valid.
  ULONGLONG first = ~0ULL;
  ThreadState* main = nullptr;
  for (ThreadState& thread : threads_) {
    thread.name = ThreadName(thread.handle.get());
    thread.context = ReadContext(thread.handle.get());
    if (const ULONGLONG created = CreationTime(thread.handle.get()); created < first) {
      first = created;
      main = &thread;
    }
  }
  if (main != nullptr) main->main = true;
}

void SuspendedThreads::ReadWhereItWaits(DWORD id) {
  const auto thread = std::find_if(threads_.begin(), threads_.end(), [id](const ThreadState& t) { return t.id == id; });
  if (thread == threads_.end() || resumed_) return;
  // Asks for at most 10 runs of 5 ms each, and for none if the first reading failed.
  for (int i = 0; i < kStillTries && thread->context; ++i) {
    ledger_.RunBriefly(thread->handle.get(), kStillMomentMs);
    std::unique_ptr<CONTEXT> again = ReadContext(thread->handle.get());
    if (!again) return;
    const bool still = again->Rip == thread->context->Rip && again->Rsp == thread->context->Rsp;
    // Kept even when the two differ, so after the last try the newest reading stands. A failed
    // reading leaves the previous one in place.
    thread->context = std::move(again);
    if (still) return;
  }
}

SuspendedThreads::~SuspendedThreads() { ResumeNow(); }

void SuspendedThreads::ResumeNow() {
  // The destructor comes here too, so threads resumed early are not resumed a second time.
  if (resumed_) return;
  resumed_ = true;
  ledger_.ResumeAll();
}

}  // namespace tarnwell
