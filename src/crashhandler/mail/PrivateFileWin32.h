#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarnwell::privatefile {

// The Windows file work of the crash handler's own small files (remembered
// contact, attachments for the mail program, saved copies of a report).

// Replaces file by bytes at once: written to "<file>.new" (a leftover or a
// planted link of that name is removed first, never followed), flushed,
// then moved over file. The file may be read and changed by the user alone
// (a protected access list naming only the user). A kill or a full disk
// leaves file as it was. nullopt when done, else why not.
std::optional<std::string> Replace(const std::filesystem::path& file, const std::string& bytes);

// The text of file when it is a plain file (not a link, not a folder) owned
// by the user; nullopt otherwise.
std::optional<std::string> ReadOwn(const std::filesystem::path& file);

// The rest of an open file's text; nullopt when a read fails.
std::optional<std::string> ReadAll(void* file);

// Deletes file (a link itself, never its target); true when it is gone.
bool Remove(const std::filesystem::path& file);

}  // namespace tarnwell::privatefile
