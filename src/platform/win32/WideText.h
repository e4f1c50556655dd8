#pragma once

#include <cstddef>
#include <string>

#include "utils/Secret.h"

namespace tarnwell {

// The program's text is UTF-8; every Windows call takes UTF-16.
std::wstring WideFromText(const std::string& text);
std::string TextFromWide(const std::wstring& text);
std::string TextFromWide(const wchar_t* text);

// The same for a password, converted without a copy of it left behind; the
// caller wipes the wide text (WipeBytes) once it is done with it.
std::wstring WideFromSecret(const Secret& secret);
Secret SecretFromWide(const wchar_t* text, std::size_t length);

// The system's description of a Win32 error code, without its line break.
std::string SystemErrorText(unsigned long error);

}  // namespace tarnwell
