/*
 * Declares a widget that is an element and also the listener of its own background and buttons, so
 * their events reach it first and then go on to its own listener. It owns its parts through raw
 * pointers, creates them in Load and deletes them in Clear and in the destructor.
 */
#pragma once
// The enumerator widget: a choice among texts shown one at a time in a
// caption between a left and a right button; the index wraps and every
// change is reported as GUI_CMD_ENUM_CHANGED.
#include <string>
#include <vector>

#include "game/gui/gui_element.h"

class cGuiPicture;
class cGuiLabel;
class cGuiButton;

class cGuiEnumerator : public cGuiElement, public cGuiListener {
 public:
  cGuiEnumerator(cGuiManager* manager, const char* name, cGuiElement* parent);
  ~cGuiEnumerator() override;

  void AssignDrawOrder(int& order) override;
  void SetColor(float r, float g, float b, float a) override;
  void Update(float dt) override;
  bool NavigateLeft() override;
  bool NavigateRight() override;
  bool Activate() override;
  void Clear() override;
  bool Load(const TiXmlElement* element, bool skipTypeCheck) override;
  bool Save(TiXmlNode* node, bool intoGiven) override;
  bool Refresh() override;

  virtual void SetItems(const char* text);
  virtual const char* GetCurrentItem() const;
  virtual int GetIndex() const { return m_iIndex; }
  // Takes any int and wraps it into the list; an index that wraps to the current one, or an empty
  // list, sends no command.
  virtual void SetIndex(int index);

  bool OnRefresh(cGuiElement* element) override;
  bool OnHotKey(cGuiElement* element) override;
  bool OnKey(cGuiElement* element, char ch, int keyCode, bool f1, bool f2, bool f3) override;
  bool OnMouseEnter(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseMove(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseLeave(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseDown(cGuiElement* element, float x, float y, std::uint32_t pressed) override;
  bool OnMouseUp(cGuiElement* element, float x, float y, std::uint32_t released) override;
  bool OnCommand(cGuiElement* element, int code, const char* text, int length) override;
  using cGuiElement::OnKey;

  int GetItemCount() const { return static_cast<int>(m_Items.size()); }
  // These getters lend the parts: null until Load has made them, and dangling after a Clear or
  // another Load.
  cGuiPicture* GetBackground() const { return m_pBackground; }
  cGuiLabel* GetCaption() const { return m_pCaption; }
  cGuiButton* GetLeftButton() const { return m_pLeft; }
  cGuiButton* GetRightButton() const { return m_pRight; }
  cGuiPicture* GetFocusPicture() const { return m_pFocus; }

 private:
  void DeleteParts();
  std::vector<std::string> m_Items;
  // Stays below GetItemCount(), or at 0 when the list is empty, because SetItems resets it
  // whenever it replaces the list.
  int m_iIndex = 0;
  cGuiPicture* m_pBackground = nullptr;
  cGuiLabel* m_pCaption = nullptr;
  cGuiButton* m_pLeft = nullptr;
  cGuiButton* m_pRight = nullptr;
  cGuiPicture* m_pFocus = nullptr;
};
