#pragma once

#include <string>

namespace tarnwell {

// The program's text is UTF-8; every Windows call takes UTF-16.
std::wstring WideFromText(const std::string& text);
std::string TextFromWide(const std::wstring& text);
std::string TextFromWide(const wchar_t* text);

// The system's description of a Win32 error code, without its line break.
std::string SystemErrorText(unsigned long error);

}  // namespace tarnwell
