#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "MinisignKey.h"
#include "TempDir.h"
#include "dmApplication/FirmwareSignature.h"

namespace tarnwell::test {
namespace {

constexpr std::string_view kPrefix = "The downloaded firmware file could not be verified: ";

// Runs the check; "" when it accepts, else the reason after the fixed prefix.
std::string Outcome(const std::string& key, const std::string& signature, const std::filesystem::path& file) {
  try {
    VerifyFirmwareSignature(key, signature, file);
    return "";
  } catch (const EFirmwareVerification& e) {
    EXPECT_EQ(e.ClassName(), "EFirmwareVerification");
    EXPECT_TRUE(e.Message().starts_with(kPrefix)) << e.Message();
    return e.Message().substr(std::min(kPrefix.size(), e.Message().size()));
  }
}

void ReplaceLine(std::string& text, std::size_t index, const std::function<void(std::string&)>& change) {
  std::vector<std::string> lines = MinisignKey::Lines(text);
  change(lines.at(index));
  text.clear();
  for (const auto& line : lines) text += line + "\n";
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
    std::string reason;  // empty: accepted
  };
  const auto untouched = [](std::string&, std::string&) {};
  const auto flipByte = [](std::string& fw, std::string&) { fw[fw.size() / 2] ^= 0x01; };
  const Case cases[] = {
      {"pre-hashed", vendor, false, untouched, ""},
      {"legacy", vendor, true, untouched, ""},
      {"CRLF line ends", vendor, false,
       [](std::string&, std::string& sig) {
         std::string crlf;
         for (char c : sig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         sig = crlf;
       },
       ""},
      {"pre-hashed, flipped byte", vendor, false, flipByte, "the signature does not match the file"},
      {"legacy, flipped byte", vendor, true, flipByte, "the signature does not match the file"},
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
      {"legacy, altered trusted comment", vendor, true,
       [](std::string&, std::string& sig) { ReplaceLine(sig, 2, [](std::string& line) { line.pop_back(); }); },
       "the trusted comment does not match its signature"},
      {"unsigned text appended", vendor, false, [](std::string&, std::string& sig) { sig += "trusted comment: x\n"; },
       "the signature file is malformed: text after the global signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(file, firmware);
    std::string signature = c.signer.Sign(file, c.legacy);
    std::string tampered = firmware;
    c.tamper(tampered, signature);
    WriteFile(file, tampered);
    EXPECT_EQ(Outcome(vendor.PublicLine(), signature, file), c.reason);
  }
}

TEST(FirmwareSignature, RefusesALegacySignatureOverMoreThanItsCap) {
  const MinisignKey vendor("vendor");
  TempDir temp;
  const auto file = temp.WriteFile("fw.bin", "small");
  const std::string signature = vendor.Sign(file, true);
  // Sparse, so the test stays cheap.
  std::filesystem::resize_file(file, kMaxLegacySignedFileSize + 1);
  EXPECT_EQ(Outcome(vendor.PublicLine(), signature, file),
            "the file is larger than the 256 MiB that a legacy signature may cover; sign it without minisign -l");
}

TEST(FirmwareSignature, RefusesASignatureFileTooLargeToBeOne) {
  const MinisignKey vendor("vendor");
  TempDir temp;
  const auto file = temp.WriteFile("fw.bin", "firmware");
  std::string signature = vendor.Sign(file, false);
  ReplaceLine(signature, 0, [](std::string& line) { line += std::string(kMaxSignatureFileSize, 'x'); });
  EXPECT_EQ(Outcome(vendor.PublicLine(), signature, file), "the signature file is too large");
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
