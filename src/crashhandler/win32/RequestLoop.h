#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

#include "crash/common/CrashRequest.h"

namespace tarnwell {

class SuspensionLedger;

// Handles one request and returns the user's choice: the program's threads
// it suspends go through ledger, and boxShown says that the box is up.
using RequestHandling =
    std::function<UserChoice(const CrashRequest& request, SuspensionLedger& ledger, const std::function<void()>& boxShown)>;

// Serves the program's requests from its pipe until the program closes its
// end (it has ended) or sends one that fails the check
// (crash/common/CrashRequestCheck.h). Each request is acknowledged at
// once, then handled, and answered with the user's choice, or with Failed
// when handling threw. From the acknowledgement until the box is up the
// handler's own limit runs: the program's waiting thread is suspended with
// the others then and cannot end a hung handler itself, so when the limit
// passes the program's threads are resumed and the handler ends, and the
// program, seeing it gone, reports by itself. Returns whether the last
// answer was Restart.
bool ServeRequests(HANDLE requests, HANDLE replies, std::chrono::milliseconds ownLimit, const RequestHandling& handle);

}  // namespace tarnwell
