#pragma once

#include <windows.h>

namespace tarnwell {

// Whether a file with this owner and access list may be changed by SYSTEM and
// the Administrators group alone: one of them owns it (an owner may always
// rewrite the list), and every entry that allows writing, appending or
// changing the rights or the owner names one of them. No list at all lets
// everyone in; an entry of a kind not read here counts against the file.
// Entries only for what is made inside a folder, and denying ones, count
// for nothing.
bool OnlyAdministrationMayChange(PSID owner, const ACL* dacl);

}  // namespace tarnwell
