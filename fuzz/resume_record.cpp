// The record beside a partial download that an earlier run kept: a file in
// the user's folder, read back as the user's own but never trusted further.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "dmApplication/DownloadResume.h"

using tarnwell::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(tarnwell::fuzz::Bytes(data, size));
  const auto record = tarnwell::ParseResumeRecord(text);
  if (!record) return 0;
  // The validator goes on the wire as a header's value: nothing may split the request.
  const auto printable = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
  };
  Require(printable(record->validator), "a validator of printable text");
  Require(printable(record->url), "a URL of printable text");
  Require(record->length > 0, "a length above 0");
  Require(tarnwell::FormatResumeRecord(*record) == text, "only exactly what is written is read");
  return 0;
}
