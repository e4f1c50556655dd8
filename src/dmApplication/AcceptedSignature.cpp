/*
 * Keeps one line on disk that ties the timestamp of the last accepted firmware to its file name,
 * in the form ParseTrustedComment reads back. A new line goes to a ".new" sibling first and is
 * then renamed over the record, so a failed write leaves the former record in place.
 */
#include "dmApplication/AcceptedSignature.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "dmApplication/MinisignFormat.h"
#include "platform/FileStream.h"
#include "utils/PathText.h"

namespace tarnwell {

std::optional<std::uint64_t> ReadAcceptedTimestamp(const std::string& recordPath) {
  std::ifstream in(PathFromText(recordPath), std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  // An empty file fails here, while a line that merely lacks its newline still counts, since
  // getline then sets only the end-of-file bit.
  if (!in || line.size() > kMaxSignatureFileSize) return std::nullopt;
  return ParseTrustedComment(line).timestamp;
}

namespace {

[[noreturn]] void CannotWrite(const std::filesystem::path& path, const std::string& reason) {
  throw EFCreateError("Cannot create file \"" + AbsolutePathForMessage(TextFromPath(path)) + "\". " + reason);
}

}  // namespace

void RecordAcceptedSignature(const std::string& recordPath, std::uint64_t timestamp, const std::string& fileName) {
  const std::filesystem::path target = PathFromText(recordPath);
  std::filesystem::path written = target;
  written += ".new";
  {
    // A leftover, or a link someone placed there, goes rather than being written through.
    std::error_code ignored;
    std::filesystem::remove(written, ignored);
    std::ofstream out(written, std::ios::binary | std::ios::trunc);
    out << "timestamp:" << timestamp << "\tfile:" << fileName << "\n";
    // Closing flushes the buffer, so a full disk shows in the stream state before the rename.
    out.close();
    if (!out) CannotWrite(written, std::generic_category().message(errno ? errno : EIO));
  }
  std::error_code error;
  std::filesystem::rename(written, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(written, ignored);
    CannotWrite(target, error.message());
  }
}

}  // namespace tarnwell
