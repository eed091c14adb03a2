/*
 * Prints plain text by greedy word wrap. NextToken cuts the text into words, GetStringWidth adds
 * up the device's character widths, and PrintTextOn gathers words until the next would reach the
 * limit, then puts the line out and moves down, turning the page when needed. PrintText gets the
 * device from the print dialog and hands it over.
 */
#include "updater/print_text.h"

#include <cmath>
#include <cstdint>
#include <string>

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // Rounded half away from zero.
  return static_cast<int>(std::llround(static_cast<double>(static_cast<int64_t>(number) * numerator) / denominator));
}

float Sine(float x) { return std::sin(x); }

int GetStringWidth(std::string_view text, const std::array<int, 256>& widths) {
  int sum = 0;
  // Where char is signed, bytes above 127 would be negative indexes without the cast.
  for (char c : text) sum += widths[static_cast<unsigned char>(c)];
  return sum;
}

bool NextToken(std::string_view text, size_t* pos, std::string_view delimiters, std::string_view* token) {
  size_t start = text.find_first_not_of(delimiters, *pos);
  if (start == std::string_view::npos) {
    *pos = text.size();
    return false;
  }
  size_t end = text.find_first_of(delimiters, start);
  if (end == std::string_view::npos) end = text.size();
  *token = text.substr(start, end - start);
  *pos = end;
  return true;
}

bool PrintTextOn(ui::PrintDevice& device, std::string_view text, std::string_view document_name) {
  const std::string copy(text);
  if (!device.StartDoc(document_name)) return false;
  // Twelve points at 72 to the inch: a device with 600 pixels per inch gives 12 * 600 / 72 = 100.
  const int line_height = MulDiv(12, device.PixelsPerInchY(), 72);
  device.SelectFont("Arial", 700, -line_height);
  const int width = device.PhysicalWidth() - 2 * device.PhysicalOffsetX();
  const int height = device.PhysicalHeight() - 2 * device.PhysicalOffsetY();
  const int line_limit = static_cast<int>(width * 0.9);
  const int page_limit = static_cast<int>(height * 0.9) - line_height;
  const std::array<int, 256> widths = device.CharWidths();

  int y = line_height;
  device.StartPage();
  std::string line;
  int line_width = 0;
  size_t pos = 0;
  std::string_view token;
  while (NextToken(copy, &pos, " \n", &token)) {
    std::string word(token);
    // At most two rounds a word: one that does not fit puts the line out and empties it, and an
    // empty line takes any word.
    for (;;) {
      int w = line_width + GetStringWidth(word, widths);
      // A word wider than a whole line goes on a line of its own.
      if (w < line_limit || line.empty()) {
        // The line feed is a delimiter, so what is found here is the carriage return before it;
        // setting the width to the limit then sends the next word to a new line.
        bool ends_line = !word.empty() && (word.back() == '\r' || word.back() == '\n');
        if (ends_line) word.pop_back();
        line += word;
        line += ' ';
        // The words count towards the limit, the blanks between them do not:
        // the limit keeps a tenth of the page's width in hand.
        line_width = ends_line ? line_limit : w;
        break;
      }
      device.TextOut(0, y, line);
      line.clear();
      line_width = 0;
      y += line_height;
      if (y >= page_limit) {
        device.EndPage();
        device.StartPage();
        y = line_height;
      }
    }
  }
  // A line goes out in the loop only when another word follows, so the last is still held here.
  device.TextOut(0, y, line);
  device.EndPage();
  return device.EndDoc();
}

bool PrintText(ui::DialogBackend& dialogs, std::string_view text, std::string_view document_name) {
  std::unique_ptr<ui::PrintDevice> device = dialogs.PrintDialog();
  if (!device) return false;
  return PrintTextOn(*device, text, document_name);
}
