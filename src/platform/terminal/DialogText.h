#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/TaskDialog.h"

namespace tarnwell {

// A button's caption as a terminal shows it: without the mnemonic marker and
// the blanks around it ("&Yes" -> "Yes", "  Cancel Download  " -> "Cancel Download").
std::string ButtonLabel(const std::string& caption);
// The key letter of a caption's mnemonic ("&Yes" -> 'y'), or '\0'.
char MnemonicKey(const std::string& caption);

// text broken into lines at blanks, each at most columns wide where its words
// allow, every line after the first starting with indent; ends in a line end.
// Without columns, one line.
std::string Wrapped(const std::string& text, std::optional<int> columns, const std::string& indent = "");

// A footer with its link written out, the target after the link's text:
// "Click here (http://host/page) to visit our downloads page."
std::string PlainFooter(const std::string& footer);

// The progress line: a bar as wide as the terminal's columns allow, the
// percentage and the expandable lines on one line.
std::string ProgressLine(int position, int minimum, int maximum, const std::string& lines, int columns);

}  // namespace tarnwell
