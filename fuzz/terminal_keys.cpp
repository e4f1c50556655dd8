// The bytes a terminal sends in key mode: keys, escape sequences and the
// terminal's own reports, split over reads anywhere.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "platform/terminal/TerminalKeys.h"

using tarnwell::Key;
using tarnwell::KeyKind;
using tarnwell::fuzz::Require;

namespace {

void RequireKeys(const std::vector<Key>& keys, std::size_t bytes) {
  Require(keys.size() <= bytes, "no more keys than bytes");
  for (const Key& key : keys) {
    if (key.Kind == KeyKind::Character) Require(key.Character >= ' ' && key.Character <= '~', "a printable key");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says where the reads split the rest.
  const std::string_view bytes = tarnwell::fuzz::Bytes(data + 1, size - 1);
  const std::size_t cut = data[0] % (bytes.size() + 1);

  RequireKeys(tarnwell::DecodeKeys(bytes), bytes.size());
  tarnwell::KeyDecoder decoder;
  std::vector<Key> keys = decoder.Decode(bytes.substr(0, cut));
  for (const Key& key : decoder.Decode(bytes.substr(cut))) keys.push_back(key);
  RequireKeys(keys, bytes.size());

  // A terminal's report answers nothing, however its text goes and wherever
  // a read ends inside it after its introducer (a read that ends on the Esc
  // byte itself cannot tell it from the Esc key).
  std::string report = "\x1b]";
  for (const char c : bytes) {
    if (c != '\x07' && c != '\x1b') report += c;
  }
  report += '\x07';
  tarnwell::KeyDecoder reader;
  const std::size_t reportCut = 2 + data[0] % (report.size() - 1);
  Require(reader.Decode(std::string_view(report).substr(0, reportCut)).empty() &&
              reader.Decode(std::string_view(report).substr(reportCut)).empty(),
          "a report is no keys");
  Require(reader.Decode("y") == std::vector<Key>{{KeyKind::Character, 'y'}}, "keys after a report count");
  return 0;
}
