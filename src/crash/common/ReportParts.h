#pragma once

// The parts of a full report that the handlers on every platform write the
// same way. Nothing read from the failing program or the system may end the
// handler: a part that cannot be read says so in its place, and the rest of
// the report still comes.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "crash/common/CrashRequest.h"

namespace tarnwell {

// What a value says in its place: "(could not be read: reason)".
std::string UnreadValue(std::string_view reason);

// What a part says in place of its text: the same, as one line.
std::string CouldNotBeRead(std::string_view reason);

// The reason of the exception in flight, from inside a catch. Out of memory
// is thrown on: nothing can be written without memory.
std::string FailureReason();

// build's text, or the one line of CouldNotBeRead when it fails.
std::string Guarded(const std::function<std::string()>& build);

// A header item's value, or "(could not be read: reason)" in its place.
std::string ReadOrSay(const std::function<std::string()>& read);

// How the handler reads the system it runs on, for the header.
struct SystemReaders {
  std::string (*operatingSystem)();
  std::string (*computer)();
  std::string (*user)();
};

// The header items of a full report up to its count, which is 1 (the
// report file raises it).
std::string ReportHeader(const CrashRequest& request, std::string_view programPath, std::string_view version,
                         const SystemReaders& system);

// The report when the process could not be read at all: the header, and in
// place of the stacks why not.
std::string HeaderOnlyReport(const CrashRequest& request, std::string_view programPath, std::string_view version,
                             const SystemReaders& system, std::string_view reason);

// A section after the stacks: its heading, and what writes its lines.
struct ReportSection {
  std::string name;
  std::string description;
  std::function<std::string()> produce;
};

// The sections that plugins names ("a|b|c"), in that order, each headed by
// its name and description; unknown names are skipped. A section whose
// producer fails says so in its one line, and the next still comes. Empty
// lines are left out, since they would end the report early, and Windows'
// line ends become the report's.
std::string RenderSections(std::string_view plugins, const std::vector<ReportSection>& sections);

}  // namespace tarnwell
