#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "MinisignKey.h"
#include "SignatureCheck.h"
#include "TempDir.h"
#include "dmApplication/FirmwareSignature.h"
#include "platform/SignatureCrypto.h"

namespace tarnwell::test {
namespace {

constexpr std::string_view kPrefix = "The downloaded firmware file could not be verified: ";
constexpr const char* kLegacyRefused =
    "the signature is in the legacy form (minisign -l), which is not accepted; sign without -l";

// Runs the check; "" when it accepts, else the reason after the fixed prefix.
std::string Outcome(const std::string& key, const std::string& signature, const std::filesystem::path& file,
                    const SignatureBinding& binding) {
  const SignatureVerdict verdict = RunSignatureCheck(key, signature, file, binding);
  if (verdict.className.empty()) return "";
  EXPECT_EQ(verdict.className, "EFirmwareVerification") << verdict.message;
  EXPECT_TRUE(verdict.message.starts_with(kPrefix)) << verdict.message;
  return verdict.message.substr(std::min(kPrefix.size(), verdict.message.size()));
}

void ReplaceLine(std::string& text, std::size_t index, const std::function<void(std::string&)>& change) {
  std::vector<std::string> lines = MinisignKey::Lines(text);
  change(lines.at(index));
  text.clear();
  for (const auto& line : lines) text += line + "\n";
}

// The signature line with another algorithm id: only its first four letters
// (the first three bytes) change.
void Relabel(std::string& signature, char algorithm) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  ReplaceLine(signature, 1, [&](std::string& line) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) bits = bits << 6 | static_cast<std::uint32_t>(kAlphabet.find(line[i]));
    bits = (bits & 0xFF00FFu) | static_cast<std::uint32_t>(static_cast<unsigned char>(algorithm)) << 8;
    for (std::size_t i = 0; i < 4; ++i) line[i] = kAlphabet[bits >> (18 - 6 * i) & 0x3F];
  });
}

std::string Blake2bOf(const std::string& bytes) {
  Blake2b512 digest;
  digest.Update(bytes.data(), bytes.size());
  const auto value = digest.Final();
  return std::string(value.begin(), value.end());
}

TEST(FirmwareSignature, AcceptsOnlyWhatTheKeySignedUnchanged) {
  const MinisignKey vendor("vendor");
  const MinisignKey stranger("stranger");
  TempDir temp;
  std::string firmware;
  for (int i = 0; i < 100000; ++i) firmware += static_cast<char>(i * 7 % 256);
  const auto file = temp.Path() / "dolvin-firmware-2.0.bin";

  struct Case {
    const char* what;
    const MinisignKey& signer;
    bool legacy;
    std::function<void(std::string& firmware, std::string& signature)> tamper;
    std::string reason;                                    // empty: accepted
    std::string comment = "";                              // the trusted comment; minisign's default when empty
    std::optional<std::uint64_t> accepted = std::nullopt;  // the timestamp of the file accepted last
  };
  const auto untouched = [](std::string&, std::string&) {};
  const auto flipByte = [](std::string& fw, std::string&) { fw[fw.size() / 2] ^= 0x01; };
  const Case cases[] = {
      {"pre-hashed", vendor, false, untouched, ""},
      {"legacy", vendor, true, untouched, kLegacyRefused},
      {"pre-hashed relabelled as legacy, its digest served as the file", vendor, false,
       [](std::string& fw, std::string& sig) {
         fw = Blake2bOf(fw);
         Relabel(sig, 'd');
       },
       kLegacyRefused},
      {"another file's signature under this name", vendor, false, untouched,
       "the signature is for another file, dolvin-firmware-1.0.bin",
       "timestamp:1700000000\tfile:dolvin-firmware-1.0.bin"},
      {"a comment that names no file", vendor, false, untouched, "the trusted comment names no file (file:)",
       "timestamp:1700000000\tsigned by the vendor"},
      {"a comment that names two files", vendor, false, untouched, "the trusted comment names no file (file:)",
       "timestamp:1700000000\tfile:dolvin-firmware-2.0.bin\tfile:dolvin-firmware-2.0.exe"},
      {"a comment without a timestamp", vendor, false, untouched,
       "the trusted comment carries no timestamp (timestamp:)", "file:dolvin-firmware-2.0.bin"},
      {"older than the file accepted last", vendor, false, untouched,
       "the file was signed before the firmware file accepted last (timestamp 1700000000, accepted last 1700000001)",
       "timestamp:1700000000\tfile:dolvin-firmware-2.0.bin", 1700000001},
      {"the file accepted last, again", vendor, false, untouched, "",
       "timestamp:1700000000\tfile:dolvin-firmware-2.0.bin\thashed", 1700000000},
      {"newer than the file accepted last", vendor, false, untouched, "",
       "timestamp:1700000001\tfile:dolvin-firmware-2.0.bin", 1700000000},
      {"CRLF line ends", vendor, false,
       [](std::string&, std::string& sig) {
         std::string crlf;
         for (char c : sig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         sig = crlf;
       },
       ""},
      {"pre-hashed, flipped byte", vendor, false, flipByte, "the signature does not match the file"},
      {"byte appended", vendor, false, [](std::string& fw, std::string&) { fw += '\0'; },
       "the signature does not match the file"},
      {"another key", stranger, false, untouched, "the signature was made with another key"},
      {"truncated in the signature line", vendor, false, [](std::string&, std::string& sig) { sig.resize(80); },
       "the signature file is malformed: no valid signature line"},
      {"truncated in the last line", vendor, false, [](std::string&, std::string& sig) { sig.resize(sig.size() - 10); },
       "the signature file is malformed: no valid global signature line"},
      {"empty", vendor, false, [](std::string&, std::string& sig) { sig.clear(); },
       "the signature file is malformed: no untrusted comment line"},
      {"an HTML page", vendor, false,
       [](std::string&, std::string& sig) { sig = "<html><body>Not found</body></html>\n"; },
       "the signature file is malformed: no untrusted comment line"},
      {"garbled signature bytes", vendor, false,
       [](std::string&, std::string& sig) {
         ReplaceLine(sig, 1, [](std::string& line) { line[40] = line[40] == 'A' ? 'B' : 'A'; });
       },
       "the signature does not match the file"},
      {"garbled algorithm", vendor, false,
       [](std::string&, std::string& sig) { ReplaceLine(sig, 1, [](std::string& line) { line[1] = 'A'; }); },
       "the signature uses an unsupported algorithm"},
      {"not base64", vendor, false,
       [](std::string&, std::string& sig) { ReplaceLine(sig, 3, [](std::string& line) { line[5] = '-'; }); },
       "the signature file is malformed: no valid global signature line"},
      {"altered trusted comment", vendor, false,
       [](std::string&, std::string& sig) { ReplaceLine(sig, 2, [](std::string& line) { line += "x"; }); },
       "the trusted comment does not match its signature"},
      {"unsigned text appended", vendor, false, [](std::string&, std::string& sig) { sig += "trusted comment: x\n"; },
       "the signature file is malformed: text after the global signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, firmware);
    std::string signature = c.signer.Sign(file, c.legacy, c.comment);
    std::string tampered = firmware;
    c.tamper(tampered, signature);
    WriteFile(file, tampered);
    EXPECT_EQ(Outcome(vendor.PublicLine(), signature, file, {"dolvin-firmware-2.0.bin", c.accepted}), c.reason);
  }
}

TEST(FirmwareSignature, RefusesASignatureFileTooLargeToBeOne) {
  const MinisignKey vendor("vendor");
  TempDir temp;
  const auto file = temp.WriteFile("fw.bin", "firmware");
  std::string signature = vendor.Sign(file, false);
  ReplaceLine(signature, 0, [](std::string& line) { line += std::string(kMaxSignatureFileSize, 'x'); });
  EXPECT_EQ(Outcome(vendor.PublicLine(), signature, file, {"fw.bin", std::nullopt}), "the signature file is too large");
}

TEST(FirmwareSignature, ParsesOnlyTheBase64LineOfAMinisignPublicKey) {
  const MinisignKey vendor("vendor");
  const std::string line = vendor.PublicLine();

  // minisign shows the id as a little-endian number, without leading zeros.
  const UpdateKey key = ParseUpdateKey(line);
  std::string shownId;
  for (auto it = key.keyId.rbegin(); it != key.keyId.rend(); ++it) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    shownId += {kHex[*it >> 4], kHex[*it & 0x0F]};
  }
  shownId.erase(0, std::min(shownId.find_first_not_of('0'), shownId.size() - 1));
  EXPECT_EQ(shownId, vendor.DisplayedId());

  std::string notEd25519 = line;
  notEd25519[1] = 'U';  // "ED", an algorithm id that only signatures use
  std::string urlAlphabet = line;
  urlAlphabet[20] = '-';
  const std::pair<std::string, const char*> malformed[] = {
      {"", "the 56-character base64 line"},
      {"untrusted comment: minisign public key\n" + line + "\n", "the 56-character base64 line"},
      {line + "\n", "the 56-character base64 line"},
      {" " + line, "the 56-character base64 line"},
      {line.substr(0, 55), "the 56-character base64 line"},
      {urlAlphabet, "the 56-character base64 line"},
      {notEd25519, "it is not an Ed25519 key"},
  };
  for (const auto& [text, reason] : malformed) {
    SCOPED_TRACE(text);
    try {
      ParseUpdateKey(text);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidUpdateKey& e) {
      EXPECT_TRUE(e.Message().starts_with("The update key is not a minisign public key: ")) << e.Message();
      EXPECT_NE(e.Message().find(reason), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
}  // namespace tarnwell::test
