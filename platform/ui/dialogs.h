#pragma once
// The Updater's dialogs as a small dialog layer. The program decides what a
// dialog says; a backend shows it and brings back the user's answer. Every
// call is made on the program's main thread.
//
// Backends: the terminal (prompts and a progress line, for people), the
// scripted one (answers given up front, every text kept; for tests, in
// dialogs_testing.h) and the automatic one (yes/OK to everything, every text
// printed; for unattended runs). VELMORA_UI=auto|terminal selects from outside.
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/print_device.h"

namespace ui {

// Button results, with the values dialogs return.
enum : int { IDOK = 1, IDCANCEL = 2, IDRETRY = 4, IDYES = 6, IDNO = 7 };

enum class BoxKind {
  Error,             // OK, error icon
  YesNoQuestion,     // Yes/No, question icon
  RetryCancel,       // Retry/Cancel, question icon
  YesNoInformation,  // Yes/No, information icon
};

// What the user did in the progress dialog since the last poll.
enum class ProgressInput { None, Button, Close };

// The labels and texts of the readme dialog, and what its Save and Print
// buttons do (the dialog calls them while it is open).
struct ReadmeDialog {
  std::string title, caption, text;
  std::string next_label, save_label, print_label;
  std::function<void()> on_save;
  std::function<void()> on_print;
};

class DialogBackend {
 public:
  virtual ~DialogBackend() = default;

  // A message box; returns the button pressed (IDOK, IDYES, IDNO, IDRETRY,
  // IDCANCEL; closing it answers IDCANCEL or IDNO).
  virtual int MessageBox(std::string_view text, std::string_view title, BoxKind kind) = 0;

  // The question dialog: 1 for Next, 2 for Cancel or closed.
  virtual int Question(std::string_view title, std::string_view text, std::string_view cancel_label,
                       std::string_view next_label) = 0;

  // The modeless progress dialog with its status list, bar and one button.
  virtual void ProgressOpen(std::string_view title, std::string_view button_label) = 0;
  virtual void ProgressAddLine(std::string_view line) = 0;
  // visible false hides the bar; pos within 0..range.
  virtual void ProgressBar(bool visible, uint32_t pos, uint32_t range) = 0;
  // The busy animation: a block from x0 to x1 within a bar width wide;
  // width 0 ends the animation.
  virtual void ProgressBusy(int x0, int x1, int width) = 0;
  virtual void ProgressButton(std::string_view label, bool enabled, int id) = 0;
  // Waits up to timeout_ms for the user.
  virtual ProgressInput ProgressPoll(int timeout_ms) = 0;
  virtual void ProgressClose() = 0;

  // The readme dialog: 1 for Next, 2 for closed.
  virtual int Readme(ReadmeDialog& dialog) = 0;
  // The save dialog: the chosen file name, or empty when cancelled.
  // filter holds description and pattern pairs.
  virtual std::string SaveFileName(const std::vector<std::string>& filter, std::string_view default_ext) = 0;
  // The print dialog: a device, or null when cancelled.
  virtual std::unique_ptr<PrintDevice> PrintDialog() = 0;

  // The finish dialog: 1 for Close, 2 for closed.
  virtual int Finish(std::string_view title, std::string_view text, std::string_view close_label) = 0;
};

// People at a terminal: prompts on out, answers read from in.
std::unique_ptr<DialogBackend> MakeTerminalBackend(int in_fd, FILE* out);
// Unattended: every question answered yes/OK (a retry only a few times, after
// a growing wait, so a dead server cannot keep it asking for ever), every
// text printed to out.
std::unique_ptr<DialogBackend> MakeAutoBackend(FILE* out);
// VELMORA_UI=auto gives the automatic backend, anything else the terminal.
std::unique_ptr<DialogBackend> MakeBackendFromEnvironment();

}  // namespace ui
