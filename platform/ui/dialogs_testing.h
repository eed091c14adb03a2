#pragma once
// The test side of the dialog layer: a backend whose answers are given up
// front and which keeps every text it was shown.
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialogs.h"

namespace ui {

// Scripted answers for tests. Every text shown is kept in log, one entry per
// dialog event ("question: ...", "line: ...", "box: ...", ...).
class ScriptedBackend : public DialogBackend {
 public:
  // Answers to message boxes, the question, readme and finish dialogs, in
  // the order they are asked. An empty queue answers as closing the dialog
  // would: Cancel, No, OK for an error box, closed (2) for the dialogs.
  std::deque<int> answers;
  // Answers for message boxes of one kind; used before the shared queue, so
  // a test need not know how boxes from two threads interleave.
  std::map<BoxKind, std::deque<int>> box_answers;
  // Progress dialog: when a status line equal to the key is added, the next
  // poll reports the input (Button: the Cancel button; Close: the close box).
  std::vector<std::pair<std::string, ProgressInput>> progress_triggers;
  // The same, once, when the bar reaches the end of its range while the last
  // status line equals the key (an entry fully unpacked).
  std::vector<std::pair<std::string, ProgressInput>> bar_full_triggers;
  // Called in every message box before it answers: the time a user takes to
  // read it.
  std::function<void(std::string_view text)> before_box_answer;
  // Press the progress button once the worker has turned it into Next.
  bool press_next_when_ready = true;
  // Readme dialog: press Save and/or Print before answering.
  bool readme_save = false, readme_print = false;
  std::string save_name;                                  // empty: save dialog cancelled
  std::function<std::unique_ptr<PrintDevice>()> printer;  // null: print cancelled

  std::vector<std::string> log;
  std::vector<std::string> progress_lines;
  uint32_t last_bar_pos = 0, last_bar_range = 0, max_bar_pos = 0;
  bool bar_visible = false;
  std::string button_label;
  bool button_enabled = true;
  int button_id = 0;
  bool progress_open = false;
  std::string readme_text;  // what the readme dialog showed

  int MessageBox(std::string_view text, std::string_view title, BoxKind kind) override;
  int Question(std::string_view title, std::string_view text, std::string_view cancel_label,
               std::string_view next_label) override;
  void ProgressOpen(std::string_view title, std::string_view button_label) override;
  void ProgressAddLine(std::string_view line) override;
  void ProgressBar(bool visible, uint32_t pos, uint32_t range) override;
  void ProgressBusy(int x0, int x1, int width) override;
  void ProgressButton(std::string_view label, bool enabled, int id) override;
  ProgressInput ProgressPoll(int timeout_ms) override;
  void ProgressClose() override;
  int Readme(ReadmeDialog& dialog) override;
  std::string SaveFileName(const std::vector<std::string>& filter, std::string_view default_ext) override;
  std::unique_ptr<PrintDevice> PrintDialog() override;
  int Finish(std::string_view title, std::string_view text, std::string_view close_label) override;

 private:
  int Next(int fallback);
  std::deque<ProgressInput> pending_input_;
};

// The automatic backend with its waits before a retry handed to wait in
// place of sleeping.
std::unique_ptr<DialogBackend> MakeAutoBackend(FILE* out, std::function<void(std::chrono::milliseconds)> wait);

}  // namespace ui
