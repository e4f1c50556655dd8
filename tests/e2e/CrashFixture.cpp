// A stand-in program for the crash reporter's end-to-end cases that the
// updater itself cannot be brought to: it has the updater's crash reporter
// and its handler beside it, and fails in the way its argument names.
//
//   tarnwell-crash-fixture thread-overflow   overflows the stack of a second thread
//   tarnwell-crash-fixture edit-error        lets an EDBEditError escape (filter group 1)
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "crash/CrashReporter.h"
#include "utils/Exception.h"

namespace tarnwell {
namespace {

TARNWELL_EXCEPTION(EDBEditError, Exception);

// Never a tail call: the frame is still needed after the call returns. The
// stop is never reached; it only keeps the compiler from refusing the loop.
[[gnu::noinline]] int OverflowTheStack(int depth, const volatile int& stop) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == stop) return 0;
  return OverflowTheStack(depth + 1, stop) + frame[0];
}

}  // namespace
}  // namespace tarnwell

int main(int argc, char* argv[]) {
  using namespace tarnwell;
  const std::vector<std::string> arguments(argv, argv + argc);
  CrashReporter reporter(arguments);
  reporter.SetFrontEnd(BoxFrontEnd::Desktop);
  const std::string mode = argc == 2 ? argv[1] : "";
  if (mode == "thread-overflow") {
    const volatile int never = -1;
    std::thread([&never] { (void)OverflowTheStack(0, never); }).join();
  } else if (mode == "edit-error") {
    try {
      throw EDBEditError("Field is read-only");
    } catch (...) {
      return reporter.ReportUnhandledException(std::current_exception());
    }
  }
  return EXIT_FAILURE;
}
