#pragma once
// A printer as the Updater's printing sees it: device metrics, one font, and
// text placed at device coordinates page by page.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  virtual int PixelsPerInchY() const = 0;
  virtual int PhysicalWidth() const = 0;
  virtual int PhysicalHeight() const = 0;
  virtual int PhysicalOffsetX() const = 0;
  virtual int PhysicalOffsetY() const = 0;
  virtual bool StartDoc(std::string_view name) = 0;
  virtual bool StartPage() = 0;
  virtual bool EndPage() = 0;
  virtual bool EndDoc() = 0;
  // height in device units (negative: character height, as fonts are asked for).
  virtual void SelectFont(std::string_view face, int weight, int height) = 0;
  // Advance widths of the selected font for the bytes 0..255.
  virtual std::array<int, 256> CharWidths() const = 0;
  virtual void TextOut(int x, int y, std::string_view text) = 0;
};

// A character-cell printer: one unit per column across, 12 units per line
// down at 72 "pixels" per inch, so a 12-point line is one text line. Pages
// are collected as rows of text.
class TextPrintDevice : public PrintDevice {
 public:
  TextPrintDevice(int columns = 90, int rows = 70);
  int PixelsPerInchY() const override { return 72; }
  int PhysicalWidth() const override { return columns_; }
  int PhysicalHeight() const override { return rows_ * 12; }
  int PhysicalOffsetX() const override { return 0; }
  int PhysicalOffsetY() const override { return 0; }
  bool StartDoc(std::string_view name) override;
  bool StartPage() override;
  bool EndPage() override;
  bool EndDoc() override;
  void SelectFont(std::string_view, int, int) override {}
  std::array<int, 256> CharWidths() const override;
  void TextOut(int x, int y, std::string_view text) override;

  // The document as text: pages separated by form feeds, rows by LF.
  std::string Render() const;
  const std::string& DocumentName() const { return doc_name_; }
  const std::vector<std::vector<std::string>>& Pages() const { return pages_; }

 protected:
  // Called by EndDoc with the rendered document; the base keeps it.
  virtual bool Deliver(const std::string& text);

 private:
  int columns_, rows_;
  std::string doc_name_;
  std::vector<std::vector<std::string>> pages_;
  bool in_page_ = false;
};

// Prints to a text file (replaced).
std::unique_ptr<PrintDevice> MakeFilePrintDevice(const std::string& path);
// Prints through the system's lpr, started without a shell; null when no
// lpr is on the PATH.
std::unique_ptr<PrintDevice> MakeLprPrintDevice();

}  // namespace ui
