#pragma once

#include <string>

#include "utils/Exception.h"

namespace tarnwell {

// The Task Scheduler refused a step; the message names the step and the system's reason.
TARNWELL_EXCEPTION(ETaskSchedulerError, Exception);

// The current user's daily silent check: a task in the Task Scheduler's root
// folder that runs "<program> /silentcheck" once a day in the user's own
// session, with the user's rights, at a random moment within an hour after the
// time of day it was registered at, and as soon as it can after a missed start.
// Both calls need COM on the calling thread; both throw ETaskSchedulerError.

// The task's name: one per user on the machine, told apart by the user's SID.
std::wstring DailyCheckTaskName();

// The task's definition in the Task Scheduler's XML: runs program for the
// user with the SID userSid, daily from startBoundary (a local time,
// "YYYY-MM-DDTHH:MM:SS").
std::wstring DailyCheckTaskXml(const std::wstring& program, const std::wstring& userSid,
                               const std::wstring& startBoundary);

// Creates the task, or replaces the one registered before. program is the
// full path of the executable to run.
void RegisterDailyCheckTask(const std::wstring& program);

// Removes the task; a task that is not there is no failure.
void UnregisterDailyCheckTask();

}  // namespace tarnwell
