// The handler's check of what arrives on its socket before any field is read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "crash/common/CrashRequestCheck.h"

namespace tarnwell {
namespace {

// Each request is made as a real struct, copied into raw bytes, changed in those bytes and handed
// to CheckedCrashRequest, whose empty optional means refused. The first test walks a table of
// single changes to one valid request, the second sends text fields without a terminating zero,
// and the third puts the stored fuzz corpus through the same call. Size and offsets come from
// sizeof and offsetof, so the tests follow the struct when its layout changes, while the corpus
// files have to be made again.
std::vector<std::byte> BytesOf(const CrashRequest& request) {
  std::vector<std::byte> bytes(sizeof request);
  std::memcpy(bytes.data(), &request, sizeof request);
  return bytes;
}

// Overwrites one byte in place and leaves the other bytes of a wider field as they were. The index
// is not range-checked, so the offset must lie inside the vector.
void SetByte(std::vector<std::byte>& bytes, std::size_t offset, unsigned value) {
  bytes[offset] = static_cast<std::byte>(value);
}

TEST(CrashRequestCheck, TakesOnlyAWholeRequestWithValuesItsFieldsCanHold) {
  CrashRequest sent;
  sent.kind = FailureKind::Signal;
  sent.frontEnd = BoxFrontEnd::Unattended;
  sent.hasRegisters = true;
  // The largest count that is still taken: the unchanged request sits on the limit, and the last
  // case goes one beyond it.
  sent.throwFrameCount = kMaxThrowFrames;
  CopyToField(sent.message, "segmentation fault");

  struct Case {
    const char* name;
    std::function<void(std::vector<std::byte>&)> change;
    bool taken;
  };
  const Case cases[] = {
      {"as sent", [](std::vector<std::byte>&) {}, true},
      {"one byte short", [](std::vector<std::byte>& b) { b.pop_back(); }, false},
      {"one byte more", [](std::vector<std::byte>& b) { b.push_back(std::byte{0}); }, false},
      {"another magic", [](std::vector<std::byte>& b) { SetByte(b, offsetof(CrashRequest, magic), 0); }, false},
      {"kind 0", [](std::vector<std::byte>& b) { SetByte(b, offsetof(CrashRequest, kind), 0); }, false},
      {"kind after freeze", [](std::vector<std::byte>& b) { SetByte(b, offsetof(CrashRequest, kind), 5); }, false},
      {"front-end after unattended", [](std::vector<std::byte>& b) { SetByte(b, offsetof(CrashRequest, frontEnd), 4); },
       false},
      {"register flag neither 0 nor 1",
       [](std::vector<std::byte>& b) { SetByte(b, offsetof(CrashRequest, hasRegisters), 2); }, false},
      {"more frames than fit",
       [](std::vector<std::byte>& b) {
         // Only one byte is written, so the case means what its name says only while
         // kMaxThrowFrames + 1 fits in a byte.
         SetByte(b, offsetof(CrashRequest, throwFrameCount), static_cast<unsigned>(kMaxThrowFrames + 1));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that the changes do not add up.
    std::vector<std::byte> bytes = BytesOf(sent);
    c.change(bytes);
    const auto taken = CheckedCrashRequest(bytes);
    ASSERT_EQ(taken.has_value(), c.taken);
    if (taken) {
      EXPECT_EQ(taken->kind, FailureKind::Signal);
      EXPECT_TRUE(taken->hasRegisters);
      EXPECT_STREQ(taken->message, "segmentation fault");
    }
  }
}

TEST(CrashRequestCheck, TextsSentWithoutTheirEndComeBackEnded) {
  std::vector<std::byte> bytes = BytesOf(CrashRequest{});
  // Fills the field to its last byte, leaving no zero at which strlen could stop inside it.
  std::memset(bytes.data() + offsetof(CrashRequest, classNames), 'c', sizeof CrashRequest::classNames);
  std::memset(bytes.data() + offsetof(CrashRequest, message), 'm', sizeof CrashRequest::message);
  const auto taken = CheckedCrashRequest(bytes);
  ASSERT_TRUE(taken.has_value());
  // The last byte has to become the terminator: a field of 4 bytes holding "cccc" would come back
  // as "ccc", length 3.
  EXPECT_EQ(std::strlen(taken->classNames), sizeof taken->classNames - 1);
  EXPECT_EQ(std::strlen(taken->message), sizeof taken->message - 1);
}

// The fuzz seeds are requests of this very layout: a field added to the
// request would otherwise leave the fuzzer only the size check to explore.
TEST(CrashRequestCheck, TheFuzzSeedsAreRequestsOfThisLayout) {
  const std::filesystem::path seeds = std::filesystem::path(TARNWELL_SOURCE_DIR) / "fuzz/corpus/crash_request";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Checked before findings are skipped, so they must match the current size too.
    EXPECT_EQ(text.size(), sizeof(CrashRequest)) << entry.path();
    // A kept finding is refused on purpose; the seeds are taken.
    if (entry.path().filename().string().starts_with("finding-")) continue;
    ++seen;
    const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    EXPECT_TRUE(CheckedCrashRequest(bytes).has_value()) << entry.path();
  }
  // An empty folder would run the loop zero times and pass without this count; findings do not add
  // to it.
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace tarnwell
