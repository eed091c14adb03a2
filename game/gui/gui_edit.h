#pragma once
// The edit widget: a one-line text entry (letters and digits) with a
// background, a label, a fixed-size buffer and a blinking caret. It never
// takes the focus; its screen calls OnKey itself.
#include <memory>

#include "game/gui/gui_element.h"

class cGuiPicture;
class cGuiLabel;
class cSpriteSheet;

enum GuiKeyCode {
  GUI_KEY_CHAR = 0,
  GUI_KEY_LEFT = 3,
  GUI_KEY_RIGHT = 4,
  GUI_KEY_DELETE = 6,
  GUI_KEY_BACKSPACE = 7,
  GUI_KEY_HOME = 8,
  GUI_KEY_END = 9,
};

class cGuiEdit : public cGuiElement {
 public:
  // The most characters an edit may hold: a one-line entry, far more than
  // any line fits, and a screen file cannot ask for gigabytes.
  static constexpr int kMaxCharacters = 1024;
  // Room kept right of the last shown character for the caret.
  static constexpr float kCaretRoom = 4.0f;

  cGuiEdit(cGuiManager* manager, const char* name, cGuiElement* parent);
  ~cGuiEdit() override;

  void AssignDrawOrder(int& order) override;
  void SetColor(float r, float g, float b, float a) override;
  void Update(float dt) override;
  bool SetFocus() override { return false; }
  void Clear() override;
  bool Load(const TiXmlElement* element, bool skipTypeCheck) override;
  bool Save(TiXmlNode* node, bool intoGiven) override;
  bool Refresh() override;
  bool OnKey(char ch, int keyCode, bool flag1, bool flag2, bool flag3) override;

  virtual bool SetText(const char* text);
  virtual bool GetText(char* buffer, int size) const;
  virtual bool SetCursor(int position);

  int GetCursor() const { return m_iCursor; }
  int GetFirstShown() const { return m_iFirstShown; }
  int GetMaxCharacters() const { return m_iMaxChars; }
  const char* GetBuffer() const { return m_pBuffer ? m_pBuffer.get() : ""; }
  float GetBlinkClock() const { return m_fBlinkClock; }
  cSpriteSheet* GetCaret() const { return m_pCaret; }
  cGuiLabel* GetLabel() const { return m_pLabel; }
  cGuiPicture* GetBackground() const { return m_pBackground; }

 private:
  void ClearEdit();
  int Length() const;
  bool ShowText();
  void ScrollToCursor();

  cGuiPicture* m_pBackground = nullptr;
  cGuiLabel* m_pLabel = nullptr;
  int m_iMaxChars = 0;
  std::unique_ptr<char[]> m_pBuffer;
  int m_iCursor = 0;
  int m_iFirstShown = 0;  // first character the label shows
  char m_szCaretFile[260] = {};
  int m_iCaretFrame = 0;
  float m_fBlinkClock = 0;
  cSpriteSheet* m_pCaret = nullptr;
};

// Whether the caret shows at a blink clock: the whole part of rate x clock
// is odd. Defined for every rate, including 0 and very large products.
bool GuiCaretPhaseOn(float rate, float clock);
