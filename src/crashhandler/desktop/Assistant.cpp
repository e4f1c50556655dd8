/*
 * Shows the configured forms one after another and gathers what the user enters into one
 * AssistantOutput. Each form reports how it was left: Continue copies its input, Skip moves on
 * without it, and Cancel ends the run. The output is a local returned only after the last form, so
 * a cancel at the third form also discards what the first two gathered.
 */
#include "crashhandler/desktop/Assistant.h"

#include "crashhandler/desktop/ContactForm.h"
#include "crashhandler/desktop/DetailsForm.h"
#include "crashhandler/desktop/ScrShotForm.h"
#include "crashhandler/desktop/Screenshot.h"

namespace tarnwell {

std::optional<AssistantOutput> RunAssistant(const crashsettings::AssistantInfo& assistant, const ContactMemory& memory,
                                            const QImage& screenshot, QWidget* parent) {
  namespace cs = crashsettings;
  using Result = AssistantForm::Result;
  const QString title = ToQString(assistant.Title);
  AssistantOutput output;
  // The settings decide which forms come and in what order. With a contact form and a screenshot
  // form listed but a null image, the user sees just the contact form.
  for (const cs::FormKind kind : assistant.Forms) {
    switch (kind) {
      case cs::FormKind::ContactForm: {
        ContactForm form(title, memory, parent);
        form.exec();
        if (form.FormResult() == Result::Cancel) return std::nullopt;
        // After Skip both fields keep their initial state, so callers must expect an output
        // without an address.
        if (form.FormResult() == Result::Continue) {
          const Contact contact = form.Entered();
          output.contactName = contact.name;
          output.contactEmail = contact.email;
        }
        break;
      }
      case cs::FormKind::DetailsForm: {
        DetailsForm form(title, parent);
        form.exec();
        if (form.FormResult() == Result::Cancel) return std::nullopt;
        if (form.FormResult() == Result::Continue) output.errorDetails = form.Entered();
        break;
      }
      case cs::FormKind::ScrShotForm: {
        if (screenshot.isNull()) break;  // nothing to show or attach
        ScrShotForm form(title, screenshot, parent);
        form.exec();
        if (form.FormResult() == Result::Cancel) return std::nullopt;
        if (form.FormResult() == Result::Continue && form.Attach()) {
          const QByteArray png = PngBytes(form.Image());
          // An image that could not be encoded gives no bytes; the flag then stays false, so that
          // no empty attachment is announced.
          output.attachScreenshot = !png.isEmpty();
          output.screenshotPng.assign(png.begin(), png.end());
        }
        break;
      }
    }
  }
  return output;
}

}  // namespace tarnwell
