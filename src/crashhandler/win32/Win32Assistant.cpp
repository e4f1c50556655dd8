/*
 * Shows the configured forms one after another and gathers what the user entered into a single
 * output. Each form is built, run and read within its own case, so its entries are copied out
 * before the window object goes. Cancel in any form drops everything gathered so far.
 */
#include "crashhandler/win32/Win32Assistant.h"

#include "crashhandler/win32/ContactFormWindow.h"
#include "crashhandler/win32/DetailsFormWindow.h"
#include "crashhandler/win32/ScrShotFormWindow.h"

namespace tarnwell {

std::optional<AssistantOutput> RunWin32Assistant(const crashsettings::AssistantInfo& assistant,
                                                 const ContactMemory& memory, const ScreenImage& screenshot,
                                                 HWND owner) {
  namespace cs = crashsettings;
  using Result = AssistantFormWindow::Result;
  AssistantOutput output;
  for (const cs::FormKind kind : assistant.Forms) {
    switch (kind) {
      case cs::FormKind::ContactForm: {
        ContactFormWindow form(assistant.Title, memory);
        const Result result = form.Run(owner);
        if (result == Result::Cancel) return std::nullopt;
        // Any result but Continue leaves the output as it was and goes on to the next form.
        if (result == Result::Continue) {
          output.contactName = form.Entered().name;
          output.contactEmail = form.Entered().email;
        }
        break;
      }
      case cs::FormKind::DetailsForm: {
        DetailsFormWindow form(assistant.Title);
        const Result result = form.Run(owner);
        if (result == Result::Cancel) return std::nullopt;
        if (result == Result::Continue) output.errorDetails = form.Entered();
        break;
      }
      case cs::FormKind::ScrShotForm: {
        // Leaves only the switch; the forms after this one still run.
        if (screenshot.Empty()) break;  // nothing to show or attach
        ScrShotFormWindow form(assistant.Title, screenshot);
        const Result result = form.Run(owner);
        if (result == Result::Cancel) return std::nullopt;
        if (result == Result::Continue && form.Attach()) {
          output.screenshotPng = EightBitPng(form.Image());
          // If no PNG comes back, the output does not claim an attachment.
          output.attachScreenshot = !output.screenshotPng.empty();
        }
        break;
      }
    }
  }
  return output;
}

}  // namespace tarnwell
