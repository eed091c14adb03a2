#include "updater/progress_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/ui/dialogs.h"
#include "platform/ui/dialogs_testing.h"
#include "platform/ui/message_queue.h"
#include "updater/updater_settings.h"

namespace {

// Keeps every bar position the dialog shows.
struct BarRecorder : ui::ScriptedBackend {
  void ProgressBar(bool visible, uint32_t pos, uint32_t range) override {
    ScriptedBackend::ProgressBar(visible, pos, range);
    shown.push_back(pos);
  }
  std::vector<uint32_t> shown;
};

TEST(ProgressDialog, PositionsReachTheBarOnlyWhenItCanShowThem) {
  ResetSettings();
  BarRecorder ui;
  ui::MessageQueue queue;  // this thread owns it: sends run at once
  int32_t cancel = 0;
  cProgressDialog dialog(ui, queue, &cancel);
  dialog.Open();

  // A 25 MB download reported every KiB.
  const uint32_t range = 25000000;
  ui.shown.clear();
  dialog.SetRange(range);
  for (uint32_t pos = 0; pos < range; pos += 1024) dialog.SetPos(pos);
  dialog.SetPos(range);
  dialog.SetPos(range);
  ASSERT_FALSE(ui.shown.empty());
  EXPECT_LE(ui.shown.size(), cProgressDialog::kBarSteps + 1);
  EXPECT_EQ(ui.shown.front(), 0u);
  EXPECT_EQ(ui.shown.back(), range);  // the end of a range is always shown
  EXPECT_TRUE(std::is_sorted(ui.shown.begin(), ui.shown.end()));

  // After a new range its first position and its end are shown, also when
  // they come at once.
  dialog.SetRange(3);
  ui.shown.clear();
  for (uint32_t pos : {0u, 1u, 2u, 3u}) dialog.SetPos(pos);
  ASSERT_FALSE(ui.shown.empty());
  EXPECT_EQ(ui.shown.front(), 0u);
  EXPECT_EQ(ui.shown.back(), 3u);
  dialog.SetRange(0);
  ui.shown.clear();
  dialog.SetPos(0);
  EXPECT_EQ(ui.shown, (std::vector<uint32_t>{0}));
  dialog.End();
  ResetSettings();
}

}  // namespace
