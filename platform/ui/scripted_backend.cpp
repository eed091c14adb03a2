/*
 * Shows no dialogs: calls are described in log and their results come from values queued
 * beforehand. Answers are taken from the shared answers queue, with a queue per box kind tried
 * first for message boxes, and a fixed fallback applies when nothing is queued. Progress input
 * arrives in two steps: adding a line or filling the bar puts matching inputs into pending_input_,
 * and later ProgressPoll calls hand them out in order.
 */
#include <string>

#include "platform/ui/dialogs.h"
#include "platform/ui/dialogs_testing.h"

namespace ui {

namespace {
std::string Str(std::string_view s) { return std::string(s); }
const char* KindName(BoxKind kind) {
  switch (kind) {
    case BoxKind::Error: return "error";
    case BoxKind::YesNoQuestion: return "yesno";
    case BoxKind::RetryCancel: return "retry";
    case BoxKind::YesNoInformation: return "info";
  }
  return "?";
}
}  // namespace

// Consumes the oldest answer, so answers must be queued in the order the dialogs will ask: {1, 2}
// gives 1, then 2, then the caller's fallback.
int ScriptedBackend::Next(int fallback) {
  if (answers.empty()) return fallback;
  int a = answers.front();
  answers.pop_front();
  return a;
}

int ScriptedBackend::MessageBox(std::string_view text, std::string_view title, BoxKind kind) {
  log.push_back("box(" + Str(KindName(kind)) + "," + Str(title) + "): " + Str(text));
  // Runs before the answer is looked up, so the hook can still queue the answer for this very box.
  if (before_box_answer) before_box_answer(text);
  // An answer queued for this kind wins and leaves the shared queue untouched.
  auto own = box_answers.find(kind);
  if (own != box_answers.end() && !own->second.empty()) {
    int a = own->second.front();
    own->second.pop_front();
    return a;
  }
  // An unscripted question is declined, so a script that has run out does not keep asking for
  // retries.
  switch (kind) {
    case BoxKind::Error: return Next(IDOK);
    case BoxKind::RetryCancel: return Next(IDCANCEL);
    default: return Next(IDNO);
  }
}

int ScriptedBackend::Question(std::string_view title, std::string_view text, std::string_view cancel_label,
                              std::string_view next_label) {
  log.push_back("question(" + Str(title) + "): " + Str(text) + " [" + Str(cancel_label) + "|" + Str(next_label) + "]");
  // 2 is also what the text backends return when the cancel label is chosen.
  return Next(2);
}

void ScriptedBackend::ProgressOpen(std::string_view title, std::string_view label) {
  log.push_back("progress(" + Str(title) + ") [" + Str(label) + "]");
  progress_open = true;
  button_label = Str(label);
  button_id = 100;
}

void ScriptedBackend::ProgressAddLine(std::string_view line) {
  log.push_back("line: " + Str(line));
  progress_lines.push_back(Str(line));
  // Triggers stay in the list, so the same line added twice queues its input twice.
  for (const auto& [key, input] : progress_triggers) {
    if (key == line) pending_input_.push_back(input);
  }
}

void ScriptedBackend::ProgressBar(bool visible, uint32_t pos, uint32_t range) {
  // Without the range check an empty bar, 0 of 0, would count as full.
  if (range > 0 && pos == range && !progress_lines.empty()) {
    // Each fires once.
    for (auto t = bar_full_triggers.begin(); t != bar_full_triggers.end();) {
      if (t->first != progress_lines.back()) {
        ++t;
        continue;
      }
      pending_input_.push_back(t->second);
      // erase returns the element after the removed one, so this branch must not advance t itself.
      t = bar_full_triggers.erase(t);
    }
  }
  bar_visible = visible;
  last_bar_pos = pos;
  last_bar_range = range;
  // A high-water mark: a bar that starts again at 0 does not lower it.
  if (pos > max_bar_pos) max_bar_pos = pos;
}

void ScriptedBackend::ProgressBusy(int, int, int) {}

void ScriptedBackend::ProgressButton(std::string_view label, bool enabled, int id) {
  // A change of id or enabled state alone leaves no log entry.
  if (label != button_label) log.push_back("button: " + Str(label));
  button_label = Str(label);
  button_enabled = enabled;
  button_id = id;
}

ProgressInput ScriptedBackend::ProgressPoll(int) {
  if (!pending_input_.empty()) {
    ProgressInput in = pending_input_.front();
    pending_input_.pop_front();
    return in;
  }
  // Derived from the button's state and not consumed, so it repeats on each poll while the button
  // stays ready.
  if (press_next_when_ready && button_id == 101 && button_enabled) return ProgressInput::Button;
  return ProgressInput::None;
}

void ScriptedBackend::ProgressClose() {
  log.push_back("progress closed");
  progress_open = false;
}

int ScriptedBackend::Readme(ReadmeDialog& dialog) {
  log.push_back("readme(" + dialog.title + "): " + dialog.caption + " [" + dialog.save_label + "|" +
                dialog.print_label + "|" + dialog.next_label + "]");
  readme_text = dialog.text;
  if (readme_save && dialog.on_save) dialog.on_save();
  if (readme_print && dialog.on_print) dialog.on_print();
  return Next(2);
}

std::string ScriptedBackend::SaveFileName(const std::vector<std::string>& filter, std::string_view ext) {
  std::string f;
  // Each entry gets its own semicolon: {"Text", "*.txt"} with ext "txt" is logged as "save dialog:
  // Text;*.txt; .txt".
  for (const auto& s : filter) f += s + ";";
  log.push_back("save dialog: " + f + " ." + Str(ext));
  return save_name;
}

std::unique_ptr<PrintDevice> ScriptedBackend::PrintDialog() {
  log.push_back("print dialog");
  return printer ? printer() : nullptr;
}

int ScriptedBackend::Finish(std::string_view title, std::string_view text, std::string_view close_label) {
  log.push_back("finish(" + Str(title) + "): " + Str(text) + " [" + Str(close_label) + "]");
  return Next(2);
}

}  // namespace ui
