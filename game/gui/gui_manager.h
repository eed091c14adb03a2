#pragma once
// The GUI manager of one front end: loads screen files into a list of
// top-level windows, switches the active screen with fades, caches fonts and
// dispatches the input its screen hands it.
#include <cstdint>
#include <vector>

#include "game/gui/gui_element.h"

class cBitmapFont;

enum GuiFadeType {
  GUI_FADE_NONE = 1,    // incoming: no change; outgoing: stays shown
  GUI_FADE_HIDE = 2,    // outgoing: hidden at once
  GUI_FADE_ALPHA = 3,   // incoming alpha 0.2 + 0.8p; outgoing full colour
  GUI_FADE_BRIGHT = 4,  // brightness 0.2 + 0.8p in, 1 - 0.8p out
};

class cGuiManager {
 public:
  static constexpr int kFontSlots = 16;
  static constexpr int kFontCapacity = 512;

  cGuiManager() = default;
  ~cGuiManager() { Clear(); }
  cGuiManager(const cGuiManager&) = delete;
  cGuiManager& operator=(const cGuiManager&) = delete;

  bool Load(const char* fileName);
  // The same over a document already parsed.
  bool LoadDocument(const class TiXmlDocument& doc);
  cGuiElement* Find(const char* name) const;
  bool Remove(const char* name);
  void Clear();
  bool AddWindow(const char* name);
  bool SetListener(const char* screenName, cGuiListener* listener);
  bool Show(const char* name);
  bool Hide(const char* name);
  void SwitchTo(const char* name, int inType, int outType);
  void Update(float dt);
  cBitmapFont* GetFont(const char* name);
  bool OnMouse(float x, float y, std::uint32_t buttons);
  bool OnKey(char ch, int keyCode, bool flag1, bool flag2, bool flag3);
  bool NavigateUp();
  bool NavigateDown();
  bool NavigateLeft();
  bool NavigateRight();
  bool FocusByName(const char* name);
  bool Activate();

  cGuiElement* GetActive() const { return m_pActive; }
  cGuiElement* GetOutgoing() const { return m_pOutgoing; }
  cGuiElement* GetIncoming() const { return m_pIncoming; }
  cGuiElement* GetFirstScreen() const { return m_pScreens; }

 private:
  void AddScreen(cGuiElement* screen);
  // The pages of a parsed screen file; what is refused is logged under the
  // file's name.
  bool LoadScreens(const class TiXmlDocument& doc, const char* fileName);
  static void ApplyFade(cGuiElement* screen, int type, float progress, bool incoming);
  // Gives the screen its draw order from the counter and puts it in front
  // of the others in the stacking list.
  void OrderInFront(cGuiElement* screen);

  cGuiElement* m_pScreens = nullptr;
  cGuiElement* m_pActive = nullptr;
  cGuiElement* m_pOutgoing = nullptr;
  int m_iOutType = 0;
  float m_fOutProgress = 0;
  cGuiElement* m_pIncoming = nullptr;
  int m_iInType = 0;
  float m_fInProgress = 0;
  // The screens that were given a draw order, back to front, as they were
  // last ordered; a screen hidden since drops out at the next switch.
  std::vector<cGuiElement*> m_Stacked;
  struct FontSlot {
    char name[260] = {};
    cBitmapFont* font = nullptr;
  } m_Fonts[kFontSlots];
};
