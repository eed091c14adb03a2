#pragma once
// The progress dialog: status list, progress bar with its busy animation,
// and one button that cancels while the worker runs and becomes Next when
// it ends. It lives on the main thread; the worker reaches it only through
// the calls below, each carried out on the main thread before it returns
// (and answered at once with a neutral result once the dialog is gone).
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/dialogs.h"
#include "platform/ui/message_queue.h"
#include "updater/zip_archive.h"

// The busy block's span for a bar from left to right at ms milliseconds
// since start: it swings from one end to the other and back in about 6.3 s.
std::pair<int, int> BusyBlock(int left, int right, uint32_t ms);

class cProgressDialog : public ZipProgressWindow {
 public:
  static constexpr int kButtonCancel = 100;
  static constexpr int kButtonNext = 101;
  // The steps the bar can show (its width in pixels), and how often a screen
  // can show a new one: positions that fall on the step last shown, or come
  // sooner than a display frame after it, are not sent.
  static constexpr uint32_t kBarSteps = 400;
  static constexpr std::chrono::milliseconds kShowInterval{16};

  // cancel: the main loop's flag, set when the dialog ends.
  cProgressDialog(ui::DialogBackend& dialogs, ui::MessageQueue& queue, int32_t* cancel);

  // ---- from any thread ----
  void Busy(bool on);
  void AddLine(std::string_view line);
  void AddStatus(std::string_view id);  // the language text of id
  void SetRange(uint32_t range);
  // Reaches the dialog only when the bar would show it: on a new step a
  // display frame after the last one, at the end of the range, or as the
  // first position after SetRange.
  void SetPos(uint32_t pos);
  void ShowBar(bool visible);
  void EnableButton(bool enabled);
  void SetButton(std::string_view label, int id);
  // A message box owned by the dialog; IDCANCEL/IDNO once it is gone.
  int Ask(std::string_view text, ui::BoxKind kind);
  void OnUnzipProgress(uint32_t bytes, int32_t* cancel) override;
  // The worker is about to put an unpacked update in place: true unless the
  // user has cancelled (input still waiting counts too) or the dialog is
  // gone. From a true answer on the button is disabled, so a cancel cannot
  // come between the answer and the files going in place.
  bool BeginCommit();

  // ---- main thread ----
  void Open();
  // What the user did: the button or the close box.
  void HandleInput(ui::ProgressInput input);
  // The 50 ms timer of the busy animation.
  void OnTimer(uint32_t ms_since_start);
  // Ends the dialog (when it still exists).
  void End();
  bool Exists() const { return exists_; }
  bool QuitPosted() const { return quit_posted_; }
  bool IsBusy() const { return busy_; }

 private:
  void Redraw();
  ui::DialogBackend& ui_;
  // What the senders last passed on, to skip positions the bar cannot show.
  std::mutex sent_mutex_;
  uint32_t sent_range_ = 100, sent_pos_ = 0;
  bool sent_fresh_ = true;
  std::chrono::steady_clock::time_point sent_at_{};
  ui::MessageQueue& queue_;
  int32_t* cancel_;
  // Main-thread state of the controls.
  bool exists_ = false;
  bool busy_ = false;
  bool bar_visible_ = true;
  uint32_t range_ = 100, pos_ = 0;
  std::string button_label_;
  bool button_enabled_ = true;
  int button_id_ = kButtonCancel;
  bool quit_posted_ = false;
};
