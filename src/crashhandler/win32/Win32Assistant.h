#pragma once

#include <windows.h>

#include <optional>

#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/AssistantOutput.h"
#include "crashhandler/mail/ContactMemory.h"
#include "crashhandler/win32/ScreenImage.h"

namespace tarnwell {

// Runs the assistant's forms in order, each modal over owner. nullopt when
// the user cancelled one: then nothing may be sent or saved. A form left
// with Skip adds nothing; the screenshot form is left out without a
// screenshot. The screenshot goes into the output as an 8-bit PNG.
std::optional<AssistantOutput> RunWin32Assistant(const crashsettings::AssistantInfo& assistant,
                                                 const ContactMemory& memory, const ScreenImage& screenshot,
                                                 HWND owner);

}  // namespace tarnwell
