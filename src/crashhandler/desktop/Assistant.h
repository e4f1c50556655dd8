#pragma once

#include <QImage>

#include <optional>

#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/AssistantOutput.h"
#include "crashhandler/mail/ContactMemory.h"

class QWidget;

namespace tarnwell {

// Runs the assistant's forms in order, each modal over parent. nullopt when
// the user cancelled one: then nothing may be sent or saved. A form left
// with Skip adds nothing to the output.
std::optional<AssistantOutput> RunAssistant(const crashsettings::AssistantInfo& assistant, const ContactMemory& memory,
                                            const QImage& screenshot, QWidget* parent);

}  // namespace tarnwell
