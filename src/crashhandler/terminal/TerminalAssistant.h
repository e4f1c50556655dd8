#pragma once

#include <optional>

#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/AssistantOutput.h"
#include "crashhandler/mail/ContactMemory.h"

namespace tarnwell {

class TerminalSession;

// An assistant's forms as prompts, in order. Each form asks for its fields,
// then offers "Continue", "Skip" and "Cancel" as far as the form enables
// them; Ctrl+C or the end of input in a contact field cancels its form.
// The screenshot form is left out with a note: a terminal has no window to
// capture. nullopt when a form was cancelled: nothing may be sent or saved.
std::optional<AssistantOutput> RunTerminalAssistant(const crashsettings::AssistantInfo& assistant,
                                                    const ContactMemory& memory, TerminalSession& terminal);

}  // namespace tarnwell
