/*
 * Turns minisign text into fixed-size byte arrays and strings, or refuses it by exception. Both
 * the key line and the two signature lines go through one strict base64 decoder, whose empty
 * result each parser turns into its own error. The signature parser takes lines off the front of
 * one shrinking view, so its reads must stay in the order of the file. The trusted comment's
 * fields are parsed separately and leniently: a bad field comes back empty instead of throwing,
 * which leaves the decision to the caller.
 */
#include "dmApplication/MinisignFormat.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tarnwell {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool IsBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  return c == '+' ? 62 : c == '/' ? 63 : 0;  // '=' pads with zero bits
}

// Exactly `size` bytes from padded standard base64, or nothing. The form is
// checked first, so the decoding itself has nothing left to refuse.
template <std::size_t size>
std::optional<std::array<std::uint8_t, size>> DecodeBase64(std::string_view text) {
  // Both sizes follow from the byte count: 42 bytes give 56 characters and no padding, 74 give 100
  // with one "=", 64 give 88 with two.
  constexpr std::size_t kEncodedSize = (size + 2) / 3 * 4;
  constexpr std::size_t kPadding = (3 - size % 3) % 3;
  if (text.size() != kEncodedSize) return std::nullopt;
  const std::string_view letters = text.substr(0, kEncodedSize - kPadding);
  if (!std::all_of(letters.begin(), letters.end(), IsBase64Letter)) return std::nullopt;
  if (text.substr(letters.size()) != std::string_view("==").substr(0, kPadding)) return std::nullopt;

  // Room for whole groups of three, so the loop can write the padding's zero bytes too: 74 bytes
  // decode into 75, and the copy below drops the last.
  std::array<std::uint8_t, kEncodedSize / 4 * 3> decoded{};
  for (std::size_t group = 0; group < kEncodedSize / 4; ++group) {
    std::uint32_t bits = 0;
    // Four 6-bit values make 24 bits, first letter highest. "RWQ" is 17, 22, 16, whose leading
    // bits are 0x45 0x64, "Ed"; "RUQ" begins "ED" in the same way.
    for (std::size_t i = 0; i < 4; ++i) bits = bits << 6 | static_cast<std::uint32_t>(Base64Value(text[group * 4 + i]));
    decoded[group * 3] = static_cast<std::uint8_t>(bits >> 16);
    decoded[group * 3 + 1] = static_cast<std::uint8_t>(bits >> 8);
    decoded[group * 3 + 2] = static_cast<std::uint8_t>(bits);
  }
  std::array<std::uint8_t, size> bytes{};
  std::copy_n(decoded.begin(), size, bytes.begin());
  return bytes;
}

// The next line without its LF or CRLF; nothing when the text has no more lines.
std::optional<std::string_view> NextLine(std::string_view& rest) {
  if (rest.empty()) return std::nullopt;
  // Without a line feed, find gives npos; clamping it to the size first keeps the end + 1 below
  // from wrapping to zero. The last line may therefore lack its line end.
  const std::size_t end = std::min(rest.find('\n'), rest.size());
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(std::min(end + 1, rest.size()));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Being noreturn, it lets the parser dereference its optionals right after each check.
[[noreturn]] void Malformed(std::string_view what) {
  throw EFirmwareVerification("the signature file is malformed: " + std::string(what));
}

}  // namespace

UpdateKey ParseUpdateKey(std::string_view base64Line) {
  // "Ed", the key id, the Ed25519 key.
  const auto bytes = DecodeBase64<2 + 8 + 32>(base64Line);
  if (!bytes) {
    throw EInvalidUpdateKey(
        "The update key is not a minisign public key: it must be the 56-character base64 line of the .pub file");
  }
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    throw EInvalidUpdateKey("The update key is not a minisign public key: it is not an Ed25519 key");
  }
  UpdateKey key;
  // Bytes 2 to 9 are the key id and 10 to 41 the key itself.
  std::copy_n(bytes->begin() + 2, key.keyId.size(), key.keyId.begin());
  std::copy_n(bytes->begin() + 2 + key.keyId.size(), key.publicKey.size(), key.publicKey.begin());
  return key;
}

MinisignSignature ParseMinisignSignature(std::string_view text) {
  if (text.size() > kMaxSignatureFileSize) throw EFirmwareVerification("the signature file is too large");
  std::string_view rest = text;

  const auto untrusted = NextLine(rest);
  if (!untrusted || !untrusted->starts_with(kUntrustedPrefix)) Malformed("no untrusted comment line");

  const auto signatureLine = NextLine(rest);
  // The algorithm, the key id, the signature.
  const auto signatureBytes = signatureLine ? DecodeBase64<2 + 8 + 64>(*signatureLine) : std::nullopt;
  if (!signatureBytes) Malformed("no valid signature line");

  const auto trusted = NextLine(rest);
  if (!trusted || !trusted->starts_with(kTrustedPrefix)) Malformed("no trusted comment line");

  // NextLine also takes this line's end, so one final line feed passes, while a further blank line
  // counts as text after the signature.
  const auto globalLine = NextLine(rest);
  const auto globalBytes = globalLine ? DecodeBase64<64>(*globalLine) : std::nullopt;
  if (!globalBytes) Malformed("no valid global signature line");
  // Whatever follows would be unsigned, so a file that goes on was not made by minisign.
  if (!rest.empty()) Malformed("text after the global signature");

  MinisignSignature signature;
  const auto& bytes = *signatureBytes;
  // Tested before the general algorithm check so that a legacy signature gets its own message; the
  // labels differ only in the case of the second letter.
  if (bytes[0] == 'E' && bytes[1] == 'd') {
    throw EFirmwareVerification(
        "the signature is in the legacy form (minisign -l), which is not accepted; sign without -l");
  }
  if (bytes[0] != 'E' || bytes[1] != 'D') throw EFirmwareVerification("the signature uses an unsupported algorithm");
  std::copy_n(bytes.begin() + 2, signature.keyId.size(), signature.keyId.begin());
  std::copy_n(bytes.begin() + 2 + signature.keyId.size(), signature.signature.size(), signature.signature.begin());
  // Copied because the view points into the caller's text. Nothing else is trimmed, since the
  // global signature covers these exact bytes.
  signature.trustedComment = std::string(trusted->substr(kTrustedPrefix.size()));
  signature.globalSignature = *globalBytes;
  return signature;
}

TrustedCommentFields ParseTrustedComment(std::string_view comment) {
  std::optional<std::string_view> timestamp;
  std::optional<std::string_view> fileName;
  bool timestampTwice = false;
  bool fileNameTwice = false;
  const auto take = [](std::optional<std::string_view>& field, bool& twice, std::string_view value) {
    // The flag stays set once a field repeats, so "file:a", "file:b" yields no name at all instead
    // of the last one.
    twice = twice || field.has_value();
    field = value;
  };
  while (!comment.empty()) {
    const std::size_t end = std::min(comment.find('\t'), comment.size());
    const std::string_view item = comment.substr(0, end);
    comment.remove_prefix(std::min(end + 1, comment.size()));
    if (item.starts_with("timestamp:")) take(timestamp, timestampTwice, item.substr(10));
    if (item.starts_with("file:")) take(fileName, fileNameTwice, item.substr(5));
  }

  TrustedCommentFields fields;
  if (fileName && !fileNameTwice) fields.fileName = std::string(*fileName);
  if (timestamp && !timestampTwice && !timestamp->empty() &&
      std::all_of(timestamp->begin(), timestamp->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::uint64_t seconds = 0;
    const auto [end, error] = std::from_chars(timestamp->data(), timestamp->data() + timestamp->size(), seconds);
    // A number above 64 bits, such as 18446744073709551616, makes from_chars report an error, and
    // the timestamp stays empty.
    if (error == std::errc() && end == timestamp->data() + timestamp->size()) fields.timestamp = seconds;
  }
  return fields;
}

}  // namespace tarnwell
