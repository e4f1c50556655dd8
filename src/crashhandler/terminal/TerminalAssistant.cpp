/*
 * Runs an assistant's forms as a series of terminal prompts and gathers the answers in one
 * AssistantOutput. RunTerminalAssistant takes the forms in their set order, and each form first
 * asks for its fields and then for a button. Continue copies the fields into the output, Skip
 * leaves them out, and nullopt from a form means cancelled and ends the whole run without output.
 * The contact form also reads the remembered contact for its defaults and updates that memory as
 * soon as Continue is chosen.
 */
#include "crashhandler/terminal/TerminalAssistant.h"

#include <string>

#include "crashhandler/mail/EmailAddress.h"
#include "platform/terminal/TerminalDialogFactory.h"
#include "platform/terminal/TerminalSession.h"
#include "utils/AsciiText.h"

namespace tarnwell {

namespace {

namespace cs = crashsettings;

// Results of the form buttons; apart from the 2 that an unanswered dialog gives.
enum FormResult { kContinue = 101, kSkip = 102, kCancel = 103 };
enum YesNo { kYes = 111, kNo = 112 };

// What the form's buttons give; Cancel when the question went unanswered.
FormResult AskFormButtons(TerminalSession& terminal, std::string_view heading, bool continueEnabled, bool skipEnabled) {
  TaskDialogSettings s;
  s.Title = std::string(heading);
  s.Modal = true;
  if (continueEnabled) {
    s.CommonButtons.push_back({std::string(cs::ContinueBtnCaption), "", kContinue, kContinue, false, true});
  }
  if (skipEnabled) s.CommonButtons.push_back({std::string(cs::SkipBtnCaption), "", kSkip, kSkip, false, false});
  s.CommonButtons.push_back({std::string(cs::CancelBtnCaption), "", kCancel, kCancel, true, false});
  const auto dialog = TerminalDialogFactory(terminal).CreateTaskDialog(std::move(s));
  dialog->Show();
  const int result = dialog->ModalResult();
  // Whatever isn't Continue or Skip becomes Cancel, including the 2 of an unanswered dialog, so
  // the cast never sees a value outside the enum.
  return result == kContinue || result == kSkip ? static_cast<FormResult>(result) : kCancel;
}

bool AskYesNo(TerminalSession& terminal, std::string_view question, bool yesByDefault) {
  TaskDialogSettings s;
  s.Title = std::string(question);
  s.Modal = true;
  // The last flag follows yesByDefault and its opposite, so exactly one of the two buttons has it.
  s.CommonButtons = {{"&Yes", "", kYes, kYes, false, yesByDefault}, {"&No", "", kNo, kNo, true, !yesByDefault}};
  const auto dialog = TerminalDialogFactory(terminal).CreateTaskDialog(std::move(s));
  dialog->Show();
  // An unanswered question counts as No, even when Yes is the default.
  return dialog->ModalResult() == kYes;
}

// A field that shows what it holds and keeps it on an empty answer.
std::optional<std::string> AskField(TerminalSession& terminal, std::string_view label, const std::string& held) {
  // A label "Name:" with "Ann" held is shown as "Name: [Ann] ", and with nothing held as "Name: ".
  const std::string prompt = std::string(label) + (held.empty() ? " " : " [" + held + "] ");
  const auto answer = terminal.AskLine(prompt);
  if (!answer) return std::nullopt;
  // An answer of only spaces or tabs counts as empty and keeps the held value, so a held value can
  // be replaced here but not erased.
  const std::string typed(TrimBlanks(*answer, " \t"));
  return typed.empty() ? held : typed;
}

void WriteHeading(TerminalSession& terminal, const cs::AssistantInfo& assistant, std::string_view heading) {
  terminal.Write("\n" + std::string(assistant.Title) + ": " + std::string(heading) + "\n");
}

// nullopt: cancelled.
std::optional<FormResult> RunContactForm(const cs::AssistantInfo& assistant, const ContactMemory& memory,
                                         TerminalSession& terminal, AssistantOutput& output) {
  namespace cf = cs::ContactForm;
  WriteHeading(terminal, assistant, cf::Header);
  // Kept apart from contact, because whether anything was remembered also decides the default of
  // the question about remembering.
  const std::optional<Contact> remembered = memory.Recall();
  Contact contact = remembered.value_or(Contact{});
  const auto name = AskField(terminal, cf::Label1, contact.name);
  if (!name) return std::nullopt;
  contact.name = *name;
  // Asks until the address passes the check; a remembered address has to pass it too. A refused
  // one is cleared, so that the next prompt doesn't offer it again as the value to keep.
  for (;;) {
    const auto email = AskField(terminal, cf::Label2, contact.email);
    if (!email) return std::nullopt;
    contact.email = *email;
    if (IsEmailAddress(contact.email)) break;
    terminal.Write("An e-mail address is needed here, such as name@example.org.\n");
    contact.email.clear();
  }
  // Left unchecked, the next Continue would forget what the user chose to keep.
  const bool remember = AskYesNo(terminal, cf::MemCheck, remembered.has_value() || cf::MemCheckChecked);
  const FormResult result = AskFormButtons(terminal, cf::Header, true, cf::SkipBtnEnabled);
  // Leaving here, before the memory is touched, means that a cancelled form changes neither the
  // remembered contact nor the output.
  if (result == kCancel) return std::nullopt;
  if (result == kContinue) {
    // The memory follows the answer only on Continue. Skip drops what was typed and leaves the
    // remembered contact as it was.
    if (remember) {
      memory.Remember(contact);
    } else {
      memory.Forget();
    }
    output.contactName = contact.name;
    output.contactEmail = contact.email;
  }
  return result;
}

std::optional<FormResult> RunDetailsForm(const cs::AssistantInfo& assistant, TerminalSession& terminal,
                                         AssistantOutput& output) {
  namespace df = cs::DetailsForm;
  WriteHeading(terminal, assistant, df::Header);
  terminal.Write(std::string(df::Label1) + "\n(An empty line ends the text.)\n");
  std::string memo;
  // Ctrl+C or the end of input ends the text too; the buttons still ask.
  while (const auto line = terminal.AskLine("> ")) {
    if (line->empty()) break;
    // The newline goes before each line but the first, so "a" and "b" give "a\nb" with none at the
    // end.
    memo += (memo.empty() ? "" : "\n") + *line;
  }
  // A single line of spaces doesn't end the input, as it isn't empty, but it doesn't count as text
  // either: Continue is then not offered.
  const bool entered = !TrimBlanks(memo, " \t").empty();
  const FormResult result = AskFormButtons(terminal, df::Header, entered, df::SkipBtnEnabled);
  if (result == kCancel) return std::nullopt;
  // After Skip the typed text is dropped and errorDetails stays as it was.
  if (result == kContinue) output.errorDetails = memo;
  return result;
}

}  // namespace

std::optional<AssistantOutput> RunTerminalAssistant(const cs::AssistantInfo& assistant, const ContactMemory& memory,
                                                    TerminalSession& terminal) {
  AssistantOutput output;
  for (const cs::FormKind kind : assistant.Forms) {
    // The screenshot form asks nothing and leaves this value in place, so that the check below
    // doesn't take it for a cancelled form.
    std::optional<FormResult> result = kSkip;
    switch (kind) {
      case cs::FormKind::ContactForm: result = RunContactForm(assistant, memory, terminal, output); break;
      case cs::FormKind::DetailsForm: result = RunDetailsForm(assistant, terminal, output); break;
      case cs::FormKind::ScrShotForm:
        WriteHeading(terminal, assistant, cs::ScrShotForm::Header);
        terminal.Write("No screenshot in a terminal: the bug report goes without one.\n");
        break;
    }
    // Tests for nullopt only: Continue and Skip both lead on to the next form.
    if (!result) {
      terminal.Write("Cancelled: nothing is sent or saved.\n");
      return std::nullopt;
    }
  }
  return output;
}

}  // namespace tarnwell
