/*
 * Builds what the GUI tests feed to the toolkit and records what comes back. One group of helpers
 * writes binary sprite and font definitions, text and PNG files; another joins XML fragments, from
 * Rect and Color up to whole elements. GuiTest::SetUp uses the first group to fill a temporary
 * install folder before each test, and TearDown takes the setup apart again. Recorder turns
 * listener calls into lines of text, so tests can compare or count events by prefix.
 */
#include "tests/game/gui/gui_test_support.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include <unistd.h>

#include <stb_image_write.h>
#include <tinyxml.h>

#include "game/gui/gui_toolkit.h"
#include "platform/engine/texture.h"

namespace guitest {

namespace fs = std::filesystem;

namespace {
// Appends the value low byte first: 300 becomes 2C 01 00 00.
void PutU32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites two bytes in place, low byte first, so the buffer must already reach past at + 1.
// Negative values come out in two's complement: -1 gives FF FF.
void PutI16(std::vector<std::uint8_t>& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
}  // namespace

// The layout is the name length, the name without a terminator, the frame count, then eight 32-bit
// values a frame. For the name sheet and five frames that makes 4 + 5 + 4 + 160 = 173 bytes.
std::vector<std::uint8_t> SpriteDefBytes(const std::string& texture, const std::vector<cSpriteFrame>& frames) {
  std::vector<std::uint8_t> b;
  b.reserve(8 + texture.size() + frames.size() * 32);
  PutU32(b, static_cast<std::uint32_t>(texture.size()));
  b.insert(b.end(), texture.begin(), texture.end());
  PutU32(b, static_cast<std::uint32_t>(frames.size()));
  for (const cSpriteFrame& f : frames)
    for (std::int32_t v : {f.width, f.height, f.srcX, f.srcY, f.srcWidth, f.srcHeight, f.offsetX, f.offsetY})
      PutU32(b, static_cast<std::uint32_t>(v));
  return b;
}

// The size is a 76-byte head plus 256 glyph records of 14 bytes, 3660 in all. Glyphs sit in a 16
// by 16 grid of 16-pixel cells, so character 65 starts at (16, 64). The space is set after the
// loop because it replaces the record written there: no image, only an advance.
std::vector<std::uint8_t> FontDefBytes(int lineHeight, int w, int h, int advance, int spaceAdvance) {
  std::vector<std::uint8_t> b(3660, 0);
  PutI16(b, 68, lineHeight);
  for (int c = 0; c < 256; ++c) SetGlyph(b, c, (c % 16) * 16, (c / 16) * 16, w, h, 0, 0, advance);
  SetGlyph(b, 32, 0, 0, 0, 0, 0, 0, spaceAdvance);
  return b;
}

// ch must be 0 to 255 and def already full size, as records are overwritten: character 65 starts
// at 76 + 14 * 65 = 986.
void SetGlyph(std::vector<std::uint8_t>& def, int ch, int srcX, int srcY, int w, int h, int xo, int yo, int adv) {
  std::size_t at = 76 + 14 * static_cast<std::size_t>(ch);
  int v[7] = {srcX, srcY, w, h, xo, yo, adv};
  for (int k = 0; k < 7; ++k) PutI16(def, at + 2 * k, v[k]);
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Pixels are white; the callback sets only the alpha, and a null callback makes the image opaque.
void WritePng(const fs::path& path, int w, int h, std::uint8_t (*alpha)(int x, int y)) {
  fs::create_directories(path.parent_path());
  std::vector<std::uint8_t> px(static_cast<size_t>(w) * h * 4, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[(static_cast<size_t>(y) * w + x) * 4 + 3] = alpha ? alpha(x, y) : 255;
  stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4);
}

std::string Name(const cGuiElement* e) {
  if (!e) return "(none)";
  return e->GetName()[0] ? e->GetName() : "(unnamed)";
}

namespace {
// Whole coordinates print without a decimal point, so tests can look for text such as 15,15.
std::string Fmt(const char* what, cGuiElement* e, float x, float y, std::uint32_t b) {
  std::ostringstream s;
  s << what << " " << Name(e) << " " << x << "," << y << " " << b;
  return s.str();
}
}  // namespace

bool Recorder::OnHotKey(cGuiElement* e) {
  events.push_back("hotkey " + Name(e));
  return false;
}
bool Recorder::OnKey(cGuiElement* e, char ch, int keyCode, bool, bool, bool) {
  events.push_back("key " + Name(e) + " " + std::string(1, ch) + " " + std::to_string(keyCode));
  return false;
}
bool Recorder::OnMouseEnter(cGuiElement* e, float x, float y, std::uint32_t b) {
  events.push_back(Fmt("enter", e, x, y, b));
  return false;
}
bool Recorder::OnMouseMove(cGuiElement* e, float x, float y, std::uint32_t b) {
  events.push_back(Fmt("move", e, x, y, b));
  return false;
}
bool Recorder::OnMouseLeave(cGuiElement* e, float x, float y, std::uint32_t b) {
  events.push_back(Fmt("leave", e, x, y, b));
  return false;
}
// The one mouse answer a test can choose: true stops the press at this element, false lets others
// have it.
bool Recorder::OnMouseDown(cGuiElement* e, float x, float y, std::uint32_t b) {
  events.push_back(Fmt("down", e, x, y, b));
  return answerDown;
}
bool Recorder::OnMouseUp(cGuiElement* e, float x, float y, std::uint32_t b) {
  events.push_back(Fmt("up", e, x, y, b));
  return false;
}
bool Recorder::OnCommand(cGuiElement* e, int code, const char* text, int length) {
  events.push_back("command " + Name(e) + " " + std::to_string(code) + " " + (text ? text : "(null)") + " " +
                   std::to_string(length));
  return true;
}
// Drops the move lines, which come with pointer motion, and keeps the rest in order.
std::vector<std::string> Recorder::Clicks() const {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e.rfind("move", 0) != 0) out.push_back(e);
  return out;
}
// Counts lines that start with the prefix, so down alone covers every element while down w narrows
// it to names beginning with w.
int Recorder::Count(const std::string& prefix) const {
  int n = 0;
  for (const auto& e : events) n += e.rfind(prefix, 0) == 0;
  return n;
}

std::vector<cSpriteFrame> GuiTest::SheetFrames() {
  return {
      {32, 32, 0, 0, 32, 32, 0, 0},    // 0 full frame
      {16, 16, 32, 0, 16, 16, 0, 0},   // 1
      {20, 20, 32, 16, 16, 16, 2, 2},  // 2 trimmed: logical 20, image 16 at (2, 2)
      {8, 8, 48, 0, 8, 8, 3, 0},       // 3 offset x 3
      {64, 8, 0, 32, 64, 8, 0, 0},     // 4 bar
  };
}

void GuiTest::SetUp() {
  g_guiFocusedElement = nullptr;
  g_guiMouseButtons = 0;
  g_guiDrawOrder = 0;
  // A short name of its own: the toolkit holds the paths it builds below
  // the install folder to 259 characters, and the temp folder may already
  // be long.
  rootDir = std::make_unique<TempDir>("velmora-gui");
  root = rootDir->path;
  // With an empty root the paths below would be relative and the files would land in the working
  // directory.
  ASSERT_FALSE(root.empty());
  rig = std::make_unique<ToolkitRig>(root.string(), &files);
  WriteFile(root / "gfx/test/sheet.def", SpriteDefBytes("sheet", SheetFrames()));
  WritePng(root / "gfx/test/sheet.png", 64, 64);
  WriteFile(root / "gfx/fonts/mono.def", FontDefBytes(16, 8, 12, 8, 8));
  WritePng(root / "gfx/fonts/mono.png", 256, 256);
}

// GoogleTest calls this even when SetUp failed, and resetting an empty pointer does nothing. The
// rig goes before the purge, which frees only textures no longer in use, and the folder goes last.
void GuiTest::TearDown() {
  g_guiFocusedElement = nullptr;
  rig.reset();
  Vision::TextureManager.PurgeUnusedTextures();
  rootDir.reset();
}

// The returned element belongs to its document, so the static list keeps each document alive until
// the program ends. Moving the pointer does not move the document itself.
const TiXmlElement* ParseElement(const std::string& xml) {
  static std::vector<std::unique_ptr<TiXmlDocument>> docs;
  auto doc = std::make_unique<TiXmlDocument>();
  GuiToolkit::ParseXml(*doc, xml.c_str());
  const TiXmlElement* e = doc->RootElement();
  docs.push_back(std::move(doc));
  return e;
}

std::string Rect(float x, float y, float w, float h) {
  std::ostringstream s;
  s << "<relativerect><x>" << x << "</x><y>" << y << "</y><width>" << w << "</width><height>" << h
    << "</height></relativerect>";
  return s.str();
}

std::string Color(int r, int g, int b, int a) {
  std::ostringstream s;
  s << "<color><red>" << r << "</red><green>" << g << "</green><blue>" << b << "</blue><alpha>" << a
    << "</alpha></color>";
  return s.str();
}

std::string PictureBody(float x, float y, float w, float h, int frame, const std::string& color,
                        const std::string& file) {
  std::ostringstream s;
  s << Rect(x, y, w, h) << "<picture><file>" << file << "</file><frame>" << frame << "</frame>" << color
    << "</picture>";
  return s.str();
}

std::string PictureBlock(const std::string& tag, float x, float y, float w, float h, int frame,
                         const std::string& color, const std::string& file) {
  return "<" + tag + ">" + PictureBody(x, y, w, h, frame, color, file) + "</" + tag + ">";
}

std::string FontBlock(const std::string& alignH, const std::string& alignV, const std::string& wrap, float antialias,
                      float shadowX, float shadowY, const std::string& font) {
  std::ostringstream s;
  s << "<font name=\"" << font << "\">" << Color(255, 255, 255, 255) << "<align_h>" << alignH << "</align_h><align_v>"
    << alignV << "</align_v><wordwrap>" << wrap << "</wordwrap><antialias>" << antialias << "</antialias><shadow>"
    << Color(0, 0, 0, 255) << "<offset><x>" << shadowX << "</x><y>" << shadowY << "</y></offset></shadow></font>";
  return s.str();
}

std::string LabelBlock(const std::string& tag, float x, float y, float w, float h, const std::string& font) {
  return "<" + tag + ">" + Rect(x, y, w, h) + font + "</" + tag + ">";
}

// The states take frames 0 to 3 in the order of names, so a test can tell from the frame which
// state is drawn.
std::string ButtonStates(float x, float y, float w, float h, bool caption) {
  std::string out;
  const char* names[4] = {"over", "pressed", "disabled", "normal"};
  for (int i = 0; i < 4; ++i) {
    std::string block = PictureBlock(names[i], x, y, w, h, i);
    if (caption) {
      std::string cap = LabelBlock("caption", 4, 4, w - 8, h - 8);
      // The closing tag is the name plus three characters, 7 for over, so the caption lands just
      // inside the block.
      block.insert(block.size() - std::string(names[i]).size() - 3, cap);
    }
    out += block;
  }
  return out;
}

std::string Element(const std::string& type, const std::string& name, const std::string& body) {
  return "<element type=\"" + type + "\" name=\"" + name + "\">" + body + "</element>";
}

// EXPECT_TRUE is used because GoogleTest's ASSERT macros need a function that returns void. Modes
// 1 and 1 show the screen without a fade, and the returned screen stays with the manager.
cGuiElement* ScreenTest::Screen(const std::string& children) {
  TiXmlDocument doc;
  GuiToolkit::ParseXml(doc, ("<gui>" + Element("window", "s", Rect(0, 0, 1024, 768) + children) + "</gui>").c_str());
  EXPECT_TRUE(manager.LoadDocument(doc));
  manager.SwitchTo("s", 1, 1);
  return manager.Find("s");
}

}  // namespace guitest
