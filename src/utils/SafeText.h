#pragma once

#include <string>
#include <string_view>

namespace tarnwell {

// Whether a tab stays a tab: kept where it lays out text (a report, a mail),
// written out where a line is measured or must stay one line.
enum class Tabs { Kept, WrittenOut };

// text as it may reach a terminal, a file a person reads or a mail: every
// character that could steer a terminal or hide what is shown is written out
// visibly. C0 controls but the line feed (a carriage return before a line feed
// stays too), DEL and raw C1 bytes become \xNN; C1 controls, bidirectional
// controls and other invisible format characters in UTF-8 become \u{NNNN}.
// Everything else, other UTF-8 included, is copied. Applying it twice changes
// nothing more.
std::string SafeText(std::string_view text, Tabs tabs = Tabs::Kept);

}  // namespace tarnwell
