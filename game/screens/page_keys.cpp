#include "game/screens/page_keys.h"

void cPageKeys::Filter(cMenuInputFrame& frame, const void* page) {
  if (page != m_pPage) m_bOpening = true;
  m_pPage = page;
  if (m_bOpening) {
    m_bOpening = false;
    // Pressed in this frame (a rise, or a stroke the keyboard typed) is the
    // page's own; down without a press was down before the page showed.
    bool pressedNow[kMenuActionCount] = {};
    for (int i = 0; i < frame.m_iPresses; ++i)
      if (frame.m_Presses[i] >= 0 && frame.m_Presses[i] < kMenuActionCount) pressedNow[frame.m_Presses[i]] = true;
    for (int a = 0; a < kMenuActionCount; ++a)
      m_bHeldBack[a] = frame.m_bDown[a] && !frame.m_bPressed[a] && !pressedNow[a];
  }
  for (int a = 0; a < kMenuActionCount; ++a) {
    // A stroke let go and pressed again between two reads is read up first,
    // so its press comes in a frame that frees the action.
    if (m_bHeldBack[a] && !frame.m_bDown[a]) m_bHeldBack[a] = false;
    if (!m_bHeldBack[a]) continue;
    frame.m_bPressed[a] = false;
    frame.m_bDown[a] = false;
    if (a < static_cast<int>(sizeof frame.m_fHeld / sizeof frame.m_fHeld[0])) frame.m_fHeld[a] = 0;
  }
  int kept = 0;
  for (int i = 0; i < frame.m_iPresses; ++i) {
    const int action = frame.m_Presses[i];
    if (action >= 0 && action < kMenuActionCount && m_bHeldBack[action]) continue;
    frame.m_Presses[kept++] = action;
  }
  frame.m_iPresses = kept;
}
