/*
 * Keeps the state of the dialog's controls on the main thread and pushes it to the screen through
 * Redraw. Calls from the worker wrap their change in a closure and send it through the queue, so
 * the controls' fields need no lock; only the sent_ fields, which thin out positions before
 * sending, have one. Open must come first, and End makes later calls leave the screen alone. User
 * input ends the dialog and raises the cancel flag the main loop shares.
 */
#include "updater/progress_dialog.h"

#include "updater/print_text.h"
#include "updater/updater_data.h"

// The block is 20 wide, so its centre stays 10 inside both ends: from 2 to 398 the centre is 200
// and the swing 188, giving 190 to 210 at 0 ms and 378 to 398 at the right end.
std::pair<int, int> BusyBlock(int left, int right, uint32_t ms) {
  int w = right - left;
  double centre = left + w / 2.0;
  double amplitude = (w - 20) / 2.0;
  double x = Sine(static_cast<float>(ms / 1000.0)) * amplitude + centre;
  return {static_cast<int>(x - 10), static_cast<int>(x + 10)};
}

cProgressDialog::cProgressDialog(ui::DialogBackend& dialogs, ui::MessageQueue& queue, int32_t* cancel)
    : ui_(dialogs), queue_(queue), cancel_(cancel) {}

void cProgressDialog::Open() {
  *cancel_ = 0;
  busy_ = true;
  bar_visible_ = false;
  std::string label = "CANCEL";
  setText(label);
  button_label_ = label;
  // Set before Redraw, which does nothing while the dialog does not exist.
  exists_ = true;
  ui_.ProgressOpen(Settings().product_title, label);
  Redraw();
}

void cProgressDialog::Redraw() {
  if (!exists_) return;
  ui_.ProgressBar(bar_visible_, pos_, range_);
  ui_.ProgressButton(button_label_, button_enabled_, button_id_);
}

void cProgressDialog::Busy(bool on) {
  queue_.Send([this, on] {
    busy_ = on;
    // The busy block is drawn where the bar is: the bar hides while busy.
    bar_visible_ = !on;
    if (!on) ui_.ProgressBusy(0, 0, 0);
    Redraw();
    return intptr_t{0};
  });
}

void cProgressDialog::AddLine(std::string_view line) {
  std::string copy(line);
  queue_.Send([this, copy] {
    if (exists_) ui_.ProgressAddLine(copy);
    return intptr_t{0};
  });
}

void cProgressDialog::AddStatus(std::string_view id) { AddLine(getString(id)); }

void cProgressDialog::SetRange(uint32_t range) {
  {
    std::lock_guard lock(sent_mutex_);
    sent_range_ = range;
    // Lets the next position through even when it equals the last one sent or comes within the
    // interval.
    sent_fresh_ = true;
  }
  queue_.Send([this, range] {
    range_ = range;
    Redraw();
    return intptr_t{0};
  });
}

void cProgressDialog::SetPos(uint32_t pos) {
  {
    // Every send waits for the main thread: one per chunk would cost more
    // than the chunk itself.
    std::lock_guard lock(sent_mutex_);
    // Widened to 64 bits because the product can pass 32. With a range of 32767, position 8191
    // falls on step 99 and 8192 on step 100. A zero range never gets here, as the test below stops
    // before calling it.
    auto step = [this](uint32_t p) { return static_cast<uint64_t>(p) * kBarSteps / sent_range_; };
    auto now = std::chrono::steady_clock::now();
    bool show = sent_fresh_ || pos == sent_range_ || sent_range_ == 0 ||
                (now - sent_at_ >= kShowInterval && step(pos) != step(sent_pos_));
    if (!show || (!sent_fresh_ && pos == sent_pos_)) return;
    sent_pos_ = pos;
    sent_fresh_ = false;
    sent_at_ = now;
  }
  queue_.Send([this, pos] {
    if (pos_ != pos) {
      pos_ = pos;
      Redraw();
    }
    return intptr_t{0};
  });
}

void cProgressDialog::ShowBar(bool visible) {
  queue_.Send([this, visible] {
    bar_visible_ = visible;
    Redraw();
    return intptr_t{0};
  });
}

void cProgressDialog::EnableButton(bool enabled) {
  queue_.Send([this, enabled] {
    button_enabled_ = enabled;
    Redraw();
    return intptr_t{0};
  });
}

void cProgressDialog::SetButton(std::string_view label, int id) {
  std::string copy(label);
  queue_.Send([this, copy, id] {
    button_label_ = copy;
    button_id_ = id;
    Redraw();
    return intptr_t{0};
  });
}

int cProgressDialog::Ask(std::string_view text, ui::BoxKind kind) {
  std::string copy(text);
  // The declining answer of each kind of box, so a worker that asks after the dialog has ended
  // stops retrying or goes no further.
  intptr_t fallback = kind == ui::BoxKind::RetryCancel ? ui::IDCANCEL : ui::IDNO;
  return static_cast<int>(queue_.Send(
      [this, copy, kind, fallback]() -> intptr_t {
        if (!exists_) return fallback;
        return ui_.MessageBox(copy, Settings().product_title, kind);
      },
      fallback));
}

void cProgressDialog::OnUnzipProgress(uint32_t bytes, int32_t* cancel) {
  SetPos(bytes);
  // An entry always runs to its end: a half-written file is worse than a
  // finished one. Cancel is honoured by the worker between entries.
  *cancel = 0;
}

bool cProgressDialog::BeginCommit() {
  return queue_.Send(
             [this]() -> intptr_t {
               // Input still waiting is handled first, and may end the dialog or raise the flag,
               // hence the test after it. All of this is one closure on the main thread, so no
               // other input is handled between the test and disabling the button.
               if (exists_ && *cancel_ == 0) HandleInput(ui_.ProgressPoll(0));
               if (!exists_ || *cancel_ != 0) return 0;
               button_enabled_ = false;
               Redraw();
               return 1;
             },
             0) != 0;
}

void cProgressDialog::HandleInput(ui::ProgressInput input) {
  if (!exists_ || input == ui::ProgressInput::None) return;
  if (input == ui::ProgressInput::Button) {
    if (!button_enabled_) return;
    // Next closes without a question; the flag is raised here too, since it also tells the main
    // loop that the dialog has ended.
    if (button_id_ == kButtonNext) {
      End();
      *cancel_ = 1;
      return;
    }
    if (ui_.MessageBox(getString("UPDATE_REALLYCANCEL"), Settings().product_title, ui::BoxKind::YesNoQuestion) ==
        ui::IDYES) {
      End();
      *cancel_ = 1;
    }
    return;
  }
  // The close box.
  if (ui_.MessageBox(getString("UPDATE_REALLYCANCEL"), Settings().product_title, ui::BoxKind::YesNoQuestion) ==
      ui::IDYES) {
    // Only the close box sets this, which lets QuitPosted tell it from a cancel by the button.
    quit_posted_ = true;
    End();
    *cancel_ = 1;
  }
}

void cProgressDialog::OnTimer(uint32_t ms_since_start) {
  if (!exists_ || !busy_) return;
  // The bar's client area less its sunken edge.
  constexpr int kBarWidth = 400, kEdge = 2;
  auto [x0, x1] = BusyBlock(kEdge, kBarWidth - kEdge, ms_since_start);
  ui_.ProgressBusy(x0, x1, kBarWidth);
}

void cProgressDialog::End() {
  if (!exists_) return;
  // Cleared before closing, so a second End returns early and the dialog is closed once.
  exists_ = false;
  ui_.ProgressClose();
}
