#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ByteSink.h"
#include "platform/HttpClient.h"
#include "utils/Exception.h"

namespace tarnwell::test {

class StringSink : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override { bytes.append(data, size); }
  std::string bytes;
};

// Records the work events of a client; onWork runs inside each OnWork.
struct WorkLog {
  std::vector<std::string> events;
  std::vector<std::int64_t> counts;
  int begins = 0;
  int ends = 0;
  std::int64_t max = -1;
  std::function<void(HttpClient&, std::int64_t)> onWork;

  void Attach(HttpClient& client) {
    client.OnWorkBegin = [this](HttpClient&, TWorkMode mode, std::int64_t workCountMax) {
      EXPECT_EQ(mode, TWorkMode::wmRead);
      ++begins;
      max = workCountMax;
      events.push_back("begin " + std::to_string(workCountMax));
    };
    client.OnWork = [this](HttpClient& sender, TWorkMode mode, std::int64_t count) {
      EXPECT_EQ(mode, TWorkMode::wmRead);
      counts.push_back(count);
      if (onWork) onWork(sender, count);
    };
    client.OnWorkEnd = [this](HttpClient&, TWorkMode mode) {
      EXPECT_EQ(mode, TWorkMode::wmRead);
      ++ends;
      events.push_back("end");
    };
  }

  std::int64_t Last() const { return counts.empty() ? 0 : counts.back(); }

  // Counts rise, each step by at most one block.
  void ExpectBlocks() const {
    std::int64_t previous = 0;
    for (const auto count : counts) {
      EXPECT_GT(count, previous);
      EXPECT_LE(count - previous, 32768);
      previous = count;
    }
  }
};

// Runs call and returns the exception of class E it throws; fails the test
// when it throws something else or nothing.
template <typename E, typename Call>
std::optional<E> Thrown(Call&& call) {
  try {
    call();
  } catch (const std::exception& any) {
    if (const auto* wanted = dynamic_cast<const E*>(&any)) return *wanted;
    if (const auto* other = dynamic_cast<const Exception*>(&any)) {
      ADD_FAILURE() << "threw " << other->ClassName() << ": " << other->Message();
    } else {
      ADD_FAILURE() << "threw " << any.what();
    }
    return std::nullopt;
  }
  ADD_FAILURE() << "threw nothing";
  return std::nullopt;
}

}  // namespace tarnwell::test
