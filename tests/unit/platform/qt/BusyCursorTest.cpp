/*
 * Checks a nested busy-cursor counter against Qt's override-cursor stack, both with a
 * QGuiApplication alive and with none, where only the count can answer. The count belongs to the
 * process and outlives a test, so the tests drain it before an application exists. The helpers
 * then read Qt's stack directly rather than trusting what the counter reports about itself.
 */
#include "platform/BusyCursor.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <memory>

namespace tarnwell {
namespace {

// Leaves the count at 0 whatever an earlier test in this process did; with
// no application the count alone decides what IsDefaultCursorShown says.
void DrainCount() {
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  while (!IsDefaultCursorShown()) EndBusyCursor();
}

// Depth of the application's override-cursor stack.
int OverrideDepth() {
  // Counted by popping, so the stack is empty afterwards: call it last in a test.
  int depth = 0;
  while (QGuiApplication::overrideCursor() != nullptr) {
    QGuiApplication::restoreOverrideCursor();
    ++depth;
  }
  return depth;
}

Qt::CursorShape Shown() {
  const QCursor* cursor = QGuiApplication::overrideCursor();
  return cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
}

class BusyCursorWithApp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the application is built, because draining asserts that there is none.
    DrainCount();
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  // QGuiApplication keeps referring to argc and argv, so they are members declared before app_ and
  // outlive it.
  int argc_ = 1;
  char name_[8] = "utils";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

TEST_F(BusyCursorWithApp, NestedPairsKeepOneHourglassUntilTheOutermostEnd) {
  BeginBusyCursor();
  BeginBusyCursor();
  EndBusyCursor();
  EXPECT_EQ(Shown(), Qt::WaitCursor);
  EXPECT_FALSE(IsDefaultCursorShown());

  EndBusyCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(IsDefaultCursorShown());

  EndBusyCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // Surplus ends left the count at 0, not below.
  BeginBusyCursor();
  EXPECT_EQ(Shown(), Qt::WaitCursor);
  EndBusyCursor();
  EXPECT_TRUE(IsDefaultCursorShown());
}

TEST_F(BusyCursorWithApp, PushesOneEntryHoweverDeepTheNesting) {
  for (int i = 0; i < 3; ++i) BeginBusyCursor();
  EXPECT_EQ(OverrideDepth(), 1);
}

TEST_F(BusyCursorWithApp, BeginThatFindsTheDefaultCursorDropsALeftOverCount) {
  BeginBusyCursor();                         // never ended
  QGuiApplication::restoreOverrideCursor();  // someone else resets the cursor
  ASSERT_TRUE(IsDefaultCursorShown());

  BeginBusyCursor();
  EXPECT_EQ(Shown(), Qt::WaitCursor);
  // Had the stale count of 1 survived, the second begin would make it 2 and this single end would
  // leave the hourglass up.
  EndBusyCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(BusyCursorWithApp, LeavesACursorPutOnTopOfItsOwnAlone) {
  BeginBusyCursor();
  QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
  EndBusyCursor();
  EXPECT_EQ(Shown(), Qt::CrossCursor);
  // The cross lies on top and the busy cursor's own entry is still below it.
  EXPECT_EQ(OverrideDepth(), 2);
}

TEST(BusyCursorWithoutApp, KeepsTheCountRules) {
  DrainCount();
  BeginBusyCursor();
  BeginBusyCursor();
  EndBusyCursor();
  EXPECT_FALSE(IsDefaultCursorShown());
  EndBusyCursor();
  EXPECT_TRUE(IsDefaultCursorShown());
  EndBusyCursor();
  EndBusyCursor();
  BeginBusyCursor();
  EXPECT_FALSE(IsDefaultCursorShown());
  EndBusyCursor();
  EXPECT_TRUE(IsDefaultCursorShown());
}

TEST(BusyCursorWithoutApp, CountLeftBeforeTheApplicationIsDroppedByTheNextBegin) {
  DrainCount();
  BeginBusyCursor();  // no application yet: count only
  int argc = 1;
  char name[] = "utils";
  char* argv[] = {name, nullptr};
  QGuiApplication app(argc, argv);
  ASSERT_TRUE(IsDefaultCursorShown());

  BeginBusyCursor();
  EXPECT_EQ(Shown(), Qt::WaitCursor);
  EndBusyCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace tarnwell
