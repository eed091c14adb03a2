/*
 * Runs the dialogs as plain text on a FILE. TextBackend prints the common dialogs and gets the
 * decisions from its subclasses through Ask and ReadmeChoice: TerminalBackend reads them as lines
 * from a descriptor, AutoBackend takes the first choice without reading. ProgressOpen and
 * ProgressButton store the button's state, which ProgressPoll in the subclasses consults.
 * bar_shown_ records that a progress bar occupies the current line, so it can be wiped before
 * other text is printed.
 */
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/ui/dialogs.h"
#include "platform/ui/dialogs_testing.h"
#include "platform/ui/host.h"

namespace ui {

namespace {

// Texts of the program are Windows-1252 with CR LF line ends; a terminal
// wants UTF-8 and LF.
std::string ForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A CR is dropped wherever it stands, since a lone one would send the cursor back to overwrite
    // the line.
    if (c == '\r') continue;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c >= 0xA0) {
      // From 0xA0 up a Windows-1252 byte equals its code point, which takes two UTF-8 bytes: 0xE9
      // becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // For 0x80..0x9F the byte is not the code point, and no table is kept here to translate it.
      out += '?';
    }
  }
  return out;
}

// Shared by the terminal and the automatic backend: everything is written
// to out; the subclass decides the answers.
class TextBackend : public DialogBackend {
 public:
  explicit TextBackend(FILE* out) : out_(out) {}

  int MessageBox(std::string_view text, std::string_view title, BoxKind kind) override {
    EndBarLine();
    Print("[" + ForTerminal(title) + "] " + ForTerminal(text) + "\n");
    switch (kind) {
      // There is one button, so the result of Ask does not matter.
      case BoxKind::Error: Ask("OK", ""); return IDOK;
      case BoxKind::RetryCancel: return Ask("Retry", "Cancel") ? IDRETRY : IDCANCEL;
      default: return Ask("Yes", "No") ? IDYES : IDNO;
    }
  }

  int Question(std::string_view title, std::string_view text, std::string_view cancel_label,
               std::string_view next_label) override {
    Print("[" + ForTerminal(title) + "] " + ForTerminal(text) + "\n");
    // The next label goes first because Ask returns true for its first argument.
    return Ask(ForTerminal(next_label), ForTerminal(cancel_label)) ? 1 : 2;
  }

  void ProgressOpen(std::string_view title, std::string_view label) override {
    label_ = ForTerminal(label);
    Print("[" + ForTerminal(title) + "] (Enter: " + label_ + ")\n");
    id_ = 100;
    enabled_ = true;
  }

  void ProgressAddLine(std::string_view line) override {
    EndBarLine();
    Print("  " + ForTerminal(line) + "\n");
  }

  void ProgressBar(bool visible, uint32_t pos, uint32_t range) override {
    // Redrawing relies on terminal control codes, so a file or pipe gets no bar at all.
    if (!visible || !Interactive()) {
      EndBarLine();
      return;
    }
    // Widened first, because pos * 100 no longer fits 32 bits from pos 42949673 on. An unknown
    // range of 0 shows 0%.
    int percent = range ? static_cast<int>(static_cast<uint64_t>(pos) * 100 / range) : 0;
    if (percent > 100) percent = 100;
    std::string bar(40, ' ');
    // 55% fills 55 * 40 / 100 = 22 of the 40 cells.
    for (int i = 0; i < percent * 40 / 100; ++i) bar[static_cast<size_t>(i)] = '#';
    // Goes back to the line start and clears it before drawing. No newline follows, so the next
    // bar lands on the same line.
    Print("\r\033[K  [" + bar + "] " + std::to_string(percent) + "%");
    bar_shown_ = true;
  }

  void ProgressBusy(int x0, int x1, int width) override {
    if (width <= 0 || !Interactive()) return;
    std::string bar(40, ' ');
    for (int x = x0; x < x1; ++x) {
      // Scales from width units to 40 cells: with width 200, x = 50 marks cell 10. The block may
      // reach past either end, hence the bounds check.
      int cell = x * 40 / width;
      if (cell >= 0 && cell < 40) bar[static_cast<size_t>(cell)] = '#';
    }
    Print("\r\033[K  [" + bar + "]");
    bar_shown_ = true;
  }

  void ProgressButton(std::string_view label, bool enabled, int id) override {
    // label_ holds converted text, so the new label is converted before comparing; otherwise an
    // accented label would look changed on each call.
    if (ForTerminal(label) != label_) {
      EndBarLine();
      Print("  (Enter: " + ForTerminal(label) + ")\n");
    }
    label_ = ForTerminal(label);
    enabled_ = enabled;
    id_ = id;
  }

  void ProgressClose() override { EndBarLine(); }

  int Readme(ReadmeDialog& dialog) override {
    Print("[" + ForTerminal(dialog.title) + "] " + ForTerminal(dialog.caption) + "\n" + ForTerminal(dialog.text) +
          "\n");
    return ReadmeChoice(dialog);
  }

  int Finish(std::string_view title, std::string_view text, std::string_view close_label) override {
    Print("[" + ForTerminal(title) + "] " + ForTerminal(text) + "\n");
    Ask(ForTerminal(close_label), "");
    return 1;
  }

 protected:
  // true for the first choice.
  virtual bool Ask(const std::string& yes, const std::string& no) = 0;
  virtual int ReadmeChoice(ReadmeDialog& dialog) = 0;
  virtual bool Interactive() const { return false; }

  void Print(const std::string& s) {
    std::fputs(s.c_str(), out_);
    // Prompts and bars end without a newline and could stay in the buffer while the program waits.
    std::fflush(out_);
  }
  // The bar line is redrawn in place; text printed meanwhile replaces it.
  void EndBarLine() {
    if (bar_shown_) Print("\r\033[K");
    bar_shown_ = false;
  }

  FILE* out_;
  std::string label_;
  bool enabled_ = true;
  int id_ = 0;
  bool bar_shown_ = false;
};

// Answers come from in_, one line each. ReadLine sets at_end_ in whichever dialog input runs out,
// and ProgressPoll then stops waiting for the user.
class TerminalBackend : public TextBackend {
 public:
  TerminalBackend(int in_fd, FILE* out) : TextBackend(out), in_(in_fd) {}

  ProgressInput ProgressPoll(int timeout_ms) override {
    // Enter presses the dialog's button; without input there is nothing to read.
    if (at_end_) {
      // Nobody is left to press Next: once the update has ended it is
      // pressed for them, so the program does not wait for ever.
      if (id_ == 101 && enabled_) return ProgressInput::Button;
      // Takes the place of the wait for input, so a polling loop does not spin.
      if (timeout_ms > 0) usleep(static_cast<useconds_t>(timeout_ms) * 1000);
      return ProgressInput::None;
    }
    if (!host::WaitForInput(in_, timeout_ms)) return ProgressInput::None;
    std::string line;
    if (!ReadLine(line)) {
      at_end_ = true;
      return ProgressInput::None;
    }
    // What was typed is ignored; the line itself is the press. A line entered while the button is
    // disabled is used up here and does not count later.
    return enabled_ ? ProgressInput::Button : ProgressInput::None;
  }

  std::string SaveFileName(const std::vector<std::string>& filter, std::string_view ext) override {
    std::string kinds;
    // The filter is a list of pairs and the first of each is shown. Writing the test as i + 1 <
    // size() also copes with an empty list, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < filter.size(); i += 2) kinds += (kinds.empty() ? "" : ", ") + ForTerminal(filter[i]);
    EndBarLine();
    Print("Save as (" + kinds + "; ." + std::string(ext) + " added when missing; empty cancels): ");
    std::string name;
    if (!ReadLine(name) || name.empty()) return {};
    // The search starts at the last slash so that a dot in a folder name is not taken for an
    // extension: with ext "txt", "a.b/list" becomes "a.b/list.txt" while "list.md" stays.
    if (name.find('.', name.rfind('/') == std::string::npos ? 0 : name.rfind('/')) == std::string::npos)
      name += "." + std::string(ext);
    // Tested after the extension is added, so it concerns the name that is returned. Ask gives
    // false at the end of input, which keeps the existing file.
    if (access(name.c_str(), F_OK) == 0) {
      Print(name + " exists. ");
      if (!Ask("Replace", "Keep")) return {};
    }
    return name;
  }

  std::unique_ptr<PrintDevice> PrintDialog() override {
    bool have_lpr = !host::FindOnPath("lpr").empty();
    Print(std::string("Print to ") + (have_lpr ? "the printer (enter \"lpr\") or " : "") +
          "a text file (enter its name; empty cancels): ");
    std::string name;
    if (!ReadLine(name) || name.empty()) return nullptr;
    // Without lpr on the PATH, "lpr" is taken as a file name like any other.
    if (have_lpr && name == "lpr") return MakeLprPrintDevice();
    return MakeFilePrintDevice(name);
  }

 protected:
  bool Interactive() const override { return isatty(fileno(out_)) != 0; }

  // An empty no means a single choice, which any line accepts. At the end of input a single choice
  // is accepted and a two-way one is declined, so the loop cannot repeat without a reader. Other
  // replies to a two-way choice ask again.
  bool Ask(const std::string& yes, const std::string& no) override {
    for (;;) {
      if (no.empty()) {
        Print("Press Enter for " + yes + ": ");
      } else {
        Print(yes + " or " + no + "? [y/n] ");
      }
      std::string line;
      if (!ReadLine(line)) return no.empty();
      if (no.empty()) return true;
      if (line == "y" || line == "Y" || line == "yes") return true;
      if (line == "n" || line == "N" || line == "no") return false;
    }
  }

  // Saving and printing return to the prompt, so both can be done before moving on. Returns 1 for
  // next and 2 for closed, which includes the end of input.
  int ReadmeChoice(ReadmeDialog& dialog) override {
    for (;;) {
      Print("[n] " + ForTerminal(dialog.next_label) + "  [s] " + ForTerminal(dialog.save_label) + "  [p] " +
            ForTerminal(dialog.print_label) + "  [q] close: ");
      std::string line;
      if (!ReadLine(line) || line == "q") return 2;
      if (line == "n" || line.empty()) return 1;
      if (line == "s" && dialog.on_save) dialog.on_save();
      if (line == "p" && dialog.on_print) dialog.on_print();
    }
  }

 private:
  // Reads byte by byte so that nothing after the newline is taken from in_. Bytes held back in a
  // buffer would be invisible to host::WaitForInput, which watches the descriptor.
  bool ReadLine(std::string& line) {
    line.clear();
    char c;
    for (;;) {
      ssize_t n = read(in_, &c, 1);
      if (n <= 0) {
        // A last line without a newline is still delivered; the end is recorded by the following
        // call, which reads nothing.
        if (line.empty()) at_end_ = true;
        return !line.empty();
      }
      if (c == '\n') return true;
      if (c != '\r') line += c;
    }
  }

  int in_;
  bool at_end_ = false;
};

// Runs unattended: each choice takes its first option, except that retries are limited.
class AutoBackend : public TextBackend {
 public:
  using Wait = std::function<void(std::chrono::milliseconds)>;
  AutoBackend(FILE* out, Wait wait) : TextBackend(out), wait_(std::move(wait)) {}

  int MessageBox(std::string_view text, std::string_view title, BoxKind kind) override {
    if (kind == BoxKind::RetryCancel) {
      Print("[" + ForTerminal(title) + "] " + ForTerminal(text) + "\n");
      bool retry = retries_ < kMaxRetries;
      Print(retry ? "-> Retry\n" : "-> Cancel\n");
      // A server that refuses now may be starting: each retry waits twice
      // as long as the one before.
      if (retry) wait_(kFirstBackOff * (1 << retries_));
      // Not reset anywhere, so the limit covers all retry boxes of this backend together.
      ++retries_;
      return retry ? IDRETRY : IDCANCEL;
    }
    return TextBackend::MessageBox(text, title, kind);
  }

  ProgressInput ProgressPoll(int timeout_ms) override {
    // Press the button once the worker has turned it into Next.
    if (id_ == 101 && enabled_) return ProgressInput::Button;
    if (timeout_ms > 0) usleep(static_cast<useconds_t>(timeout_ms) * 1000);
    return ProgressInput::None;
  }

  // The empty name and the null printer below are what TerminalBackend returns for a cancelled
  // dialog.
  std::string SaveFileName(const std::vector<std::string>&, std::string_view) override { return {}; }
  std::unique_ptr<PrintDevice> PrintDialog() override { return nullptr; }

 protected:
  bool Ask(const std::string& yes, const std::string&) override {
    Print("-> " + yes + "\n");
    return true;
  }
  int ReadmeChoice(ReadmeDialog& dialog) override {
    Print("-> " + ForTerminal(dialog.next_label) + "\n");
    return 1;
  }

 private:
  static constexpr int kMaxRetries = 3;
  static constexpr std::chrono::milliseconds kFirstBackOff{250};
  Wait wait_;
  int retries_ = 0;
};

}  // namespace

std::unique_ptr<DialogBackend> MakeTerminalBackend(int in_fd, FILE* out) {
  return std::make_unique<TerminalBackend>(in_fd, out);
}

std::unique_ptr<DialogBackend> MakeAutoBackend(FILE* out) {
  return MakeAutoBackend(out, [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); });
}

std::unique_ptr<DialogBackend> MakeAutoBackend(FILE* out, std::function<void(std::chrono::milliseconds)> wait) {
  return std::make_unique<AutoBackend>(out, std::move(wait));
}

// Any value other than "auto", or none, selects the terminal.
std::unique_ptr<DialogBackend> MakeBackendFromEnvironment() {
  const char* mode = std::getenv("VELMORA_UI");
  if (mode && std::strcmp(mode, "auto") == 0) return MakeAutoBackend(stdout);
  return MakeTerminalBackend(STDIN_FILENO, stdout);
}

}  // namespace ui
