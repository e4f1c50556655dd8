#pragma once

#include <chrono>

namespace tarnwell {

// How long the program waits for signs of life from the handler process. The
// user's time is never bounded: once the box is up, the wait is the user's.
//   received: from the request to the handler's acknowledgement. The handler
//     waits idle for requests and answers at once; 30 s still holds on a
//     machine under heavy load or in the sanitizer build.
//   boxShown: from the acknowledgement to the box being up (the report is
//     built and saved meanwhile). A report takes about a second in a plain
//     build and a few times that in the sanitizer build; 90 s leaves room
//     for a busy machine.
//   ownLimit: the handler's own limit for the same stretch, shorter, because
//     the program is stopped while its report is built and cannot end the
//     wait then: a handler that gives up ends itself, which frees the program
//     (on Windows it first resumes the program's threads, which the system
//     would leave suspended).
struct HandlerTimeLimits {
  std::chrono::milliseconds received{30000};
  std::chrono::milliseconds boxShown{90000};
  std::chrono::milliseconds ownLimit{60000};
};

// The standard limits, or all of them shortened to the time in ms that
// TARNWELL_HANDLER_TIMEOUT_MS gives (for tests and administrators); the
// handler's own limit stays two thirds of the program's. Longer or malformed
// values are ignored.
HandlerTimeLimits HandlerTimeLimitsFromEnvironment();

}  // namespace tarnwell
