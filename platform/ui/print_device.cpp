/*
 * Collects printed text as pages of character rows and delivers the whole document as one string.
 * StartDoc clears the pages, TextOut writes into the page StartPage added last, and EndDoc renders
 * them all and passes the result to Deliver. Subclasses override Deliver to write a file or feed
 * lpr.
 */
#include "platform/ui/print_device.h"

#include <cstdio>

#include "platform/ui/host.h"

namespace ui {

TextPrintDevice::TextPrintDevice(int columns, int rows) : columns_(columns), rows_(rows) {}

bool TextPrintDevice::StartDoc(std::string_view name) {
  doc_name_.assign(name);
  pages_.clear();
  return true;
}

bool TextPrintDevice::StartPage() {
  pages_.emplace_back(static_cast<size_t>(rows_));
  in_page_ = true;
  return true;
}

bool TextPrintDevice::EndPage() {
  in_page_ = false;
  return true;
}

bool TextPrintDevice::EndDoc() { return Deliver(Render()); }

bool TextPrintDevice::Deliver(const std::string&) { return true; }

std::array<int, 256> TextPrintDevice::CharWidths() const {
  std::array<int, 256> widths;
  widths.fill(1);
  return widths;
}

// Text outside an open page, at negative positions or below the last row is dropped. The row is y
// divided by 12, rounded down, so y 25 lands in row 2.
void TextPrintDevice::TextOut(int x, int y, std::string_view text) {
  if (!in_page_ || pages_.empty() || x < 0 || y < 0) return;
  size_t row = static_cast<size_t>(y / 12);
  auto& page = pages_.back();
  if (row >= page.size()) return;
  std::string& line = page[row];
  size_t col = static_cast<size_t>(x);
  // Pads up to the column, as replace throws when its start lies past the end of the line.
  if (line.size() < col) line.resize(col, ' ');
  // Cuts at the right edge: with 80 columns, five characters at x 78 leave two.
  std::string_view shown = text.substr(0, columns_ > static_cast<int>(col) ? columns_ - col : 0);
  line.replace(col, std::min(shown.size(), line.size() - col), shown);
}

std::string TextPrintDevice::Render() const {
  std::string out;
  for (size_t p = 0; p < pages_.size(); ++p) {
    if (p) out += '\f';
    std::vector<std::string> rows;
    for (std::string line : pages_[p]) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      rows.push_back(std::move(line));
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    for (const auto& row : rows) {
      out += row;
      out += '\n';
    }
  }
  return out;
}

namespace {

class FileDevice : public TextPrintDevice {
 public:
  explicit FileDevice(std::string path) : path_(std::move(path)) {}

 protected:
  bool Deliver(const std::string& text) override {
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so that the file is closed even after a failed write; it also reports
    // errors from flushing buffered bytes.
    return std::fclose(f) == 0 && ok;
  }

 private:
  std::string path_;
};

class LprDevice : public TextPrintDevice {
 protected:
  bool Deliver(const std::string& text) override {
    return host::RunWithInput({"lpr", "-T", DocumentName()}, text) == 0;
  }
};

}  // namespace

std::unique_ptr<PrintDevice> MakeFilePrintDevice(const std::string& path) { return std::make_unique<FileDevice>(path); }

std::unique_ptr<PrintDevice> MakeLprPrintDevice() {
  if (host::FindOnPath("lpr").empty()) return nullptr;
  return std::make_unique<LprDevice>();
}

}  // namespace ui
