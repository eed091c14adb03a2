#pragma once
// Shared fixtures of the GUI tests: a temporary install folder with files
// written by hand, a file plug-in over the host file system, a listener that
// records every event, and the reset of the toolkit's globals.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/api/file_interface.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_listener.h"
#include "game/gui/gui_manager.h"
#include "game/gui/sprite_def.h"
#include "tests/game/gui/toolkit_rig.h"
#include "tests/support/host_files.h"
#include "tests/support/temp_dir.h"

class TiXmlElement;

namespace guitest {

// Bytes of a sprite .def.
std::vector<std::uint8_t> SpriteDefBytes(const std::string& texture, const std::vector<cSpriteFrame>& frames);
// Bytes of a font .def: every glyph the same (width w, height h, advance a)
// unless changed afterwards; space has advance spaceAdvance.
std::vector<std::uint8_t> FontDefBytes(int lineHeight, int w, int h, int advance, int spaceAdvance);
void SetGlyph(std::vector<std::uint8_t>& def, int ch, int srcX, int srcY, int w, int h, int xo, int yo, int adv);

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
// An RGBA png; alpha by a function of (x, y), colour white.
void WritePng(const std::filesystem::path& path, int w, int h, std::uint8_t (*alpha)(int x, int y) = nullptr);

// Records listener calls as text lines, e.g. "down button1 10,20 1".
class Recorder : public cGuiListener {
 public:
  std::vector<std::string> events;
  bool answerDown = false;
  bool OnRefresh(cGuiElement*) override { return false; }
  bool OnHotKey(cGuiElement* e) override;
  bool OnKey(cGuiElement* e, char ch, int keyCode, bool, bool, bool) override;
  bool OnMouseEnter(cGuiElement* e, float x, float y, std::uint32_t b) override;
  bool OnMouseMove(cGuiElement* e, float x, float y, std::uint32_t b) override;
  bool OnMouseLeave(cGuiElement* e, float x, float y, std::uint32_t b) override;
  bool OnMouseDown(cGuiElement* e, float x, float y, std::uint32_t b) override;
  bool OnMouseUp(cGuiElement* e, float x, float y, std::uint32_t b) override;
  bool OnCommand(cGuiElement* e, int code, const char* text, int length) override;
  // Events without moves.
  std::vector<std::string> Clicks() const;
  int Count(const std::string& prefix) const;
};

std::string Name(const cGuiElement* e);

// Base fixture: a fresh install folder with a sprite sheet "gfx/test/sheet"
// (a 64x64 texture, frames listed in SheetFrames()) and a font
// "gfx/fonts/mono" (line height 16, glyphs 8x12 advancing 8).
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  static std::vector<cSpriteFrame> SheetFrames();
  std::unique_ptr<TempDir> rootDir;
  std::filesystem::path root;
  cHostFiles files;
  std::unique_ptr<ToolkitRig> rig;
};

// A GUI test with a manager and a screen "s" loaded from element snippets.
class ScreenTest : public GuiTest {
 protected:
  // Loads a screen "s" holding the given elements and shows it.
  cGuiElement* Screen(const std::string& children);
  template <class T>
  T* Get(const char* name) {
    cGuiElement* s = manager.Find("s");
    return s ? dynamic_cast<T*>(s->FindChild(name)) : nullptr;
  }
  cGuiManager manager;
  Recorder rec;
};

// Parses a snippet and returns its root element (kept alive by the fixture).
const TiXmlElement* ParseElement(const std::string& xml);

// XML builders for widget snippets.
std::string Rect(float x, float y, float w, float h);
std::string Color(int r, int g, int b, int a);
// <tag><relativerect/><picture>file, frame, color</picture></tag>
std::string PictureBlock(const std::string& tag, float x, float y, float w, float h, int frame = 0,
                         const std::string& color = Color(255, 255, 255, 255),
                         const std::string& file = "gfx/test/sheet");
// The body of a picture element: relativerect and picture block.
std::string PictureBody(float x, float y, float w, float h, int frame = 0,
                        const std::string& color = Color(255, 255, 255, 255),
                        const std::string& file = "gfx/test/sheet");
std::string FontBlock(const std::string& alignH = "left", const std::string& alignV = "top",
                      const std::string& wrap = "off", float antialias = 0, float shadowX = 0, float shadowY = 0,
                      const std::string& font = "mono");
// <tag><relativerect/><font/></tag>
std::string LabelBlock(const std::string& tag, float x, float y, float w, float h,
                       const std::string& font = FontBlock());
// The four state children of a button with pictures at (x, y, w, h) using
// frames 0..3; a caption in the normal state when asked.
std::string ButtonStates(float x, float y, float w, float h, bool caption = false);
std::string Element(const std::string& type, const std::string& name, const std::string& body);

}  // namespace guitest
