// The filter every page reads its keys through: what is held as a page
// opens presses nothing on it until let go; presses made on the page act.
#include "game/screens/page_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One frame of one action: down (its binding fires), pressed (a rise this
// frame, and a stroke in the frame's presses).
struct KeyFrame {
  bool down = false, pressed = false;
};

cMenuInputFrame FrameOf(int action, KeyFrame k) {
  cMenuInputFrame frame;
  frame.m_bDown[action] = k.down;
  if (action < 6) frame.m_fHeld[action] = k.down ? 1.0f : 0.0f;
  frame.m_bPressed[action] = k.pressed;
  if (k.pressed) frame.AddPress(action);
  return frame;
}

// What the page saw of the action, a letter a frame: '-' nothing, 'h' held
// only, 'P' a press (held or not).
std::string Seen(const cMenuInputFrame& frame, int action) {
  bool listed = false;
  for (int i = 0; i < frame.m_iPresses; ++i) listed = listed || frame.m_Presses[i] == action;
  const bool held = action < 6 ? frame.m_fHeld[action] > 0 : frame.m_bDown[action];
  EXPECT_EQ(listed, frame.m_bPressed[action]);
  return frame.m_bPressed[action] ? "P" : held ? "h" : "-";
}

constexpr KeyFrame U{false, false}, D{true, false}, P{true, true};

}  // namespace

// The page opens before the first frame of each row; the frames that follow
// are read through the filter.
TEST(PageKeys, KeysHeldAsThePageOpensActOnlyOnceLetGoAndPressedAgain) {
  struct Case {
    const char* what;
    std::vector<KeyFrame> frames;
    const char* seen;
  };
  const Case cases[] = {
      {"held into the page, then let go", {D, D, D, U, U}, "-----"},
      {"held, let go, pressed again", {D, D, U, P, D, U}, "---Ph-"},
      {"pressed in the page's first frame", {P, D, U}, "Ph-"},
      {"tapped in the first frame and again in the next but one", {P, U, P, U}, "P-P-"},
      {"not touched, then pressed", {U, P, D}, "-Ph"},
      // Let go and pressed again between two reads: read up, with the
      // stroke in the frame's presses; the device shows it down next.
      {"let go and struck again within a frame", {D, {false, true}, D}, "-Ph"},
  };
  for (const int action : {1, 4, 20}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", action " + std::to_string(action));
      cPageKeys keys;
      int page = 0;
      keys.Open();
      std::string seen;
      for (const KeyFrame& k : c.frames) {
        cMenuInputFrame frame = FrameOf(action, k);
        keys.Filter(frame, &page);
        seen += Seen(frame, action);
      }
      EXPECT_EQ(seen, c.seen);
    }
  }
}

// Another page opens as the page changes, and as the same page is opened
// again; the actions held then wait, the others stay free.
TEST(PageKeys, EachOpeningHoldsBackWhatIsHeldThen) {
  cPageKeys keys;
  int map = 0, briefing = 0;
  auto read = [&](const void* page, bool spaceDown, bool spacePressed, bool leftDown) {
    cMenuInputFrame frame = FrameOf(4, {spaceDown, spacePressed});
    frame.m_bDown[2] = leftDown;
    frame.m_fHeld[2] = leftDown ? 1.0f : 0.0f;
    keys.Filter(frame, page);
    return Seen(frame, 4) + Seen(frame, 2);
  };
  EXPECT_EQ(read(&map, false, false, true), "--");      // Left held as the map opens
  EXPECT_EQ(read(&map, true, true, true), "P-");        // Space pressed on it acts
  EXPECT_EQ(read(&briefing, true, false, true), "--");  // and is held into the briefing
  EXPECT_EQ(read(&briefing, false, false, false), "--");
  EXPECT_EQ(read(&briefing, false, false, true), "-h");  // Left, pressed again, is the page's
  keys.Open();                                           // the briefing again, Left held
  EXPECT_EQ(read(&briefing, false, false, true), "--");
  EXPECT_TRUE(keys.IsHeldBack(2));
  EXPECT_FALSE(keys.IsHeldBack(4));
}

// A stroke made in the page's first frame is the page's own, whichever
// part of the input tells of it: the device's rise, or the keyboard's list
// of typed strokes (which alone shows a key struck twice within the frame
// twice). Neither alone may let the opening take the key for one held over.
TEST(PageKeys, AStrokeInThePagesFirstFrameIsKeptWhicheverInputTellsOfIt) {
  struct Case {
    const char* what;
    bool rise;
    int typed;  // strokes in the frame's list of presses
  };
  const Case cases[] = {
      {"struck twice, the rise read and both strokes typed", true, 2},
      {"struck twice, both strokes typed, the key read down from before", false, 2},
      {"the rise alone: the second stroke of a double tap the device shows late", true, 0},
  };
  for (const int action : {1, 20}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", action " + std::to_string(action));
      cPageKeys keys;
      int page = 0;
      keys.Open();
      cMenuInputFrame frame;
      frame.m_bDown[action] = true;
      if (action < 6) frame.m_fHeld[action] = 1.0f;
      frame.m_bPressed[action] = c.rise;
      for (int i = 0; i < c.typed; ++i) frame.AddPress(action);
      keys.Filter(frame, &page);
      EXPECT_FALSE(keys.IsHeldBack(action));
      EXPECT_EQ(frame.m_bPressed[action], c.rise);
      EXPECT_TRUE(frame.m_bDown[action]);
      EXPECT_EQ(frame.m_iPresses, c.typed);
      for (int i = 0; i < frame.m_iPresses; ++i) EXPECT_EQ(frame.m_Presses[i], action);
    }
  }
}
