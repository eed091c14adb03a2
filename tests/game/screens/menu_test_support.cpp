/*
 * Gives menu tests a complete menu without a window or a player: a null video backend, a temporary
 * data folder and scripted input. SetUp installs the globals the menu needs, Enter builds the
 * menu, Click and Find work on its pages, and TearDown takes it all down again. Input comes either
 * from the queue in Frames(), one frame per read, or from the lasting frame in Held(). Both are
 * statics shared by all tests of the process, so SetUp empties them.
 */
#include "tests/game/screens/menu_test_support.h"

#include <stdlib.h>

#include <filesystem>

#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/gui_manager.h"
#include "game/gui/text_object.h"
#include "game/screens/menu_screen_testing.h"
#include "game/screens/save_game_record.h"
#include "platform/engine/video.h"
#include "platform/engine/video_testing.h"
#include "platform/engine/vision.h"
#include "platform/win32/files_testing.h"

namespace menutest {

std::string Stage(const char* relative) { return std::string(VELMORA_STAGE_DIR) + "/" + relative; }

// Counts the leading letters that the label's box shows in full, and leaves the text in the label.
// Without a font the answer is 0.
std::size_t WholeLettersShown(cGuiLabel& label, const std::string& text) {
  label.SetText(text.c_str());
  cTextObject* object = label.GetTextObject();
  if (!object || !object->GetFont()) return 0;
  const float right = static_cast<float>(object->GetBox().right) * object->GetScale();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const cFontGlyph& glyph = object->GetFont()->GetGlyph(static_cast<std::uint8_t>(text[i]));
    if (glyph.width <= 0) continue;  // a space draws nothing to cut
    float x, y, w, h;
    object->GetCharRect(static_cast<int>(i), x, y, w, h);
    // Drawn frames sit half a pixel up and left of their place.
    const bool whole = w == static_cast<float>(glyph.width) * object->GetScale();
    if (!whole || x + 0.5f + w > right) return i;
  }
  return text.size();
}

std::vector<cMenuInputFrame>& Frames() {
  static std::vector<cMenuInputFrame> frames;
  return frames;
}

cMenuInputFrame NextFrame() {
  std::vector<cMenuInputFrame>& frames = Frames();
  if (frames.empty()) return {};
  // Copied, not referenced, as the erase below would leave a reference on the wrong frame. An
  // empty queue gives frames without input.
  const cMenuInputFrame frame = frames.front();
  frames.erase(frames.begin());
  return frame;
}

cMenuInputFrame Press(int action) {
  cMenuInputFrame frame;
  frame.m_bPressed[action] = true;
  frame.AddPress(action);
  frame.m_bDown[action] = true;
  // Only actions 0 to 5 have a held strength here.
  if (action < 6) frame.m_fHeld[action] = 1;
  return frame;
}

cMenuInputFrame Mouse(float dx, float dy, int buttons) {
  cMenuInputFrame frame;
  frame.m_fMouseDX = dx;
  frame.m_fMouseDY = dy;
  frame.m_iMouseButtons = buttons;
  return frame;
}

cMenuInputFrame& Held() {
  static cMenuInputFrame held;
  return held;
}

// Hands out the frame as set, then clears presses, wheel and mouse movement, which must act once.
// Held strengths and mouse buttons stay until a test changes them.
cMenuInputFrame NextHeldFrame() {
  cMenuInputFrame& held = Held();
  const cMenuInputFrame frame = held;
  for (bool& pressed : held.m_bPressed) pressed = false;
  held.m_iPresses = 0;
  held.m_iMouseWheel = 0;
  held.m_fMouseDX = held.m_fMouseDY = 0;
  return frame;
}

void MenuTest::SetUp() {
  // Kept so that TearDown can tell a variable that was unset from one with a value.
  if (const char* old = getenv("XDG_DATA_HOME")) m_OldDataHome = old;
  setenv("XDG_DATA_HOME", (data.path / "xdg").c_str(), 1);
  app_paths::ResetForTests();
  std::filesystem::create_directories(DataFolder());
  ScreensEnv::Install(&screens);
  Vision::Video.SetBackend(CreateNullVideoBackend(-1));
  ASSERT_TRUE(Vision::Video.Init("", "", nullptr));
  ASSERT_TRUE(Vision::Video.SetMode(VVideoConfig(1024, 768)));
  // The rig takes installRoot here, so a test must set it before SetUp.
  rig = std::make_unique<ToolkitRig>(installRoot, &files);
  language = std::make_unique<cLanguageTable>(nullptr, 64, 4096);
  g_App.m_pLanguage = language.get();
  g_App.m_SaveGame->Clear();
  Frames().clear();
  Held() = {};
  MenuScreenTesting::Reset();
  // Must follow Reset, which would otherwise undo it.
  MenuScreenTesting::SetInputSource(&NextFrame);
}

void MenuTest::TearDown() {
  // The menu goes first, while the rig, the video and the screens it was built on still exist.
  if (menu) menu->Leave();
  menu.reset();
  MenuScreenTesting::Reset();
  g_App.m_SaveGame->Clear();
  g_App.m_pLanguage = nullptr;
  rig.reset();
  Vision::Video.DeInit();
  ScreensEnv::Reset();
  if (m_OldDataHome)
    setenv("XDG_DATA_HOME", m_OldDataHome->c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  app_paths::ResetForTests();
}

std::string MenuTest::DataFolder() const {
  std::string folder = DataPath();
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder;
}

void MenuTest::Enter(bool continueCampaign) {
  menu = std::make_unique<cMenuScreen>(continueCampaign);
  // A failed assertion leaves only this helper; the calling test runs on.
  ASSERT_TRUE(menu->Enter());
  ASSERT_NE(menu->GetGui(), nullptr);
}

cGuiElement* MenuTest::Find(const char* page, const char* name) const {
  cGuiElement* p = menu->GetGui()->Find(page);
  return p ? p->FindChild(name) : nullptr;
}

std::string MenuTest::ActiveName() const {
  cGuiElement* active = menu->GetGui()->GetActive();
  return active ? active->GetName() : "";
}

// Calls the menu's handler directly, with no cursor or frame involved, so the page changes at once
// and need not be the active one.
void MenuTest::Click(const char* page, const char* name) {
  cGuiElement* e = Find(page, name);
  ASSERT_NE(e, nullptr) << name;
  menu->OnMouseDown(e, 0, 0, 1);
}

}  // namespace menutest
