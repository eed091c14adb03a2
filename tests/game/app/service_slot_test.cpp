// A library's services slot: its default until something is installed,
// back to the default on Reset or an empty install, and the default's
// calls counted and logged once under the area and the method's own name.
#include "game/app/service_slot.h"

#include <gtest/gtest.h>

#include <string>

#include "game/app/hook_defaults.h"
#include "tests/support/engine_log_file.h"

namespace {

class Answers {
 public:
  virtual ~Answers() = default;
  virtual int Height() = 0;
  virtual void Drop(int what) = 0;
};

constexpr char kArea[] = "SlotArea";

class cUnconnectedAnswers final : public tUnconnected<Answers, kArea> {
 public:
  int Height() override { return Unconnected(__func__), 0; }
  void Drop(int) override { Unconnected(__func__); }
};

class cFixedAnswers final : public Answers {
 public:
  int Height() override { return 7; }
  void Drop(int what) override { dropped += what; }
  int dropped = 0;
};

struct SlotTest : ::testing::Test {
  SlotTest() { HookDefaults::ResetForTesting(); }
  ~SlotTest() override { HookDefaults::ResetForTesting(); }
  cUnconnectedAnswers unconnected;
  tServiceSlot<Answers> slot{unconnected};
  cFixedAnswers fixed;
};

TEST_F(SlotTest, HoldsTheDefaultUntilInstalledAndAfterResetOrAnEmptyInstall) {
  EXPECT_STREQ(slot.Area(), "SlotArea");
  EXPECT_FALSE(slot.Installed());
  EXPECT_EQ(&slot.Get(), &unconnected);

  slot.Install(&fixed);
  EXPECT_TRUE(slot.Installed());
  EXPECT_EQ(slot.Get().Height(), 7);
  slot.Get().Drop(3);
  EXPECT_EQ(fixed.dropped, 3);
  EXPECT_EQ(HookDefaults::TotalCalls(), 0);

  slot.Reset();
  EXPECT_FALSE(slot.Installed());
  EXPECT_EQ(&slot.Get(), &unconnected);

  slot.Install(&fixed);
  slot.Install(nullptr);
  EXPECT_FALSE(slot.Installed());
  EXPECT_EQ(&slot.Get(), &unconnected);
}

TEST_F(SlotTest, TheDefaultCountsEachCallUnderTheMethodsOwnNameAndLogsItOnce) {
  EngineLogFile log;
  EXPECT_EQ(slot.Get().Height(), 0);
  EXPECT_EQ(slot.Get().Height(), 0);
  slot.Get().Drop(1);
  EXPECT_EQ(HookDefaults::Calls("SlotArea", "Height"), 2);
  EXPECT_EQ(HookDefaults::Calls("SlotArea", "Drop"), 1);
  EXPECT_EQ(HookDefaults::CalledHooks(), (std::vector<std::string>{"SlotArea.Height", "SlotArea.Drop"}));
  EXPECT_EQ(log.Count("Hook SlotArea.Height is not connected"), 1) << log.Text();
  EXPECT_EQ(log.Count("Hook SlotArea.Drop is not connected"), 1) << log.Text();
}

// A default that is a plain answer of its own (an empty world) is no
// missing connection: it answers without a report, and the slot still
// tells it apart from what start-up installs.
TEST_F(SlotTest, APlainFallbackAnswersWithoutAReport) {
  cFixedAnswers fallback;
  tServiceSlot<Answers> plain("Plain", fallback);
  EXPECT_STREQ(plain.Area(), "Plain");
  EXPECT_FALSE(plain.Installed());
  EXPECT_EQ(plain.Get().Height(), 7);
  plain.Install(&fixed);
  EXPECT_TRUE(plain.Installed());
  plain.Reset();
  EXPECT_EQ(&plain.Get(), &fallback);
  EXPECT_EQ(HookDefaults::TotalCalls(), 0);
}

}  // namespace
