#pragma once
// One frame of a page's input, and the keys a page does not take.

// The actions the menu reads: navigation 0-5, the name keys 10-54.
constexpr int kMenuActionCount = 55;

// What the menu reads of the input devices in one frame. The actions are
// the input manager's numbered actions: 0 up, 1 down, 2 left, 3 right,
// 4 fire/confirm, 5 rocket.
struct cMenuInputFrame {
  float m_fMouseDX = 0;
  float m_fMouseDY = 0;
  int m_iMouseButtons = 0;  // bit 0 left, 1 right, 2 middle
  int m_iMouseWheel = 0;
  float m_fHeld[6] = {};                   // 1 while the action is held (digital)
  bool m_bPressed[kMenuActionCount] = {};  // the action changed to pressed this frame
  bool m_bDown[kMenuActionCount] = {};     // a binding of the action fires this frame
  // The frame's presses in the order they came, one action per press (an
  // action pressed twice within the frame is here twice): what the name
  // entry types, so that no letter is lost or reordered at any frame rate.
  static constexpr int kPressesMost = 64;
  int m_Presses[kPressesMost] = {};
  int m_iPresses = 0;
  void AddPress(int action) {
    if (m_iPresses < kPressesMost) m_Presses[m_iPresses++] = action;
  }
};

// Keys held as a page opens belong to what came before it: the flight whose
// gun and stick the player still holds as the attempt ends, the page whose
// button the key pressed. Each action held then reads as up on the page
// until it has been let go once, so a page acts only on presses made while
// it is shown; an action let go and pressed again acts as usual. Every
// page reads its keys through one of these: the menu's pages (the map and
// the briefing among them), the result page and the in-game pages.
class cPageKeys {
 public:
  // A page opens, also one shown before: the next frame tells which actions
  // are held over.
  void Open() { m_bOpening = true; }

  // Takes the held-over actions out of one frame of the page's input.
  // `page` is the page shown; a page other than the one of the last frame
  // opens as Open does. The first frame after an opening holds back every
  // action down in it but not pressed in it; an action held back is freed
  // by the first frame that reads it up.
  void Filter(cMenuInputFrame& frame, const void* page);

  bool IsHeldBack(int action) const { return action >= 0 && action < kMenuActionCount && m_bHeldBack[action]; }

 private:
  bool m_bOpening = true;
  const void* m_pPage = nullptr;
  bool m_bHeldBack[kMenuActionCount] = {};
};
