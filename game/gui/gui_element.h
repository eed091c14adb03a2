#pragma once
// The GUI element: the base of every widget and itself the "window" type, a
// rectangle that draws nothing and holds an owned, ordered list of children.
// A screen is a top-level window; the GUI manager owns the screens.
#include <cstdint>

#include "game/gui/gui_listener.h"

class TiXmlElement;
class TiXmlNode;
class cGuiManager;

// The one keyboard focus of the program (none at start). An element that is
// destroyed while it holds the focus leaves none.
extern cGuiElement* g_guiFocusedElement;
// The button mask of the latest mouse event handed to any element.
extern std::uint32_t g_guiMouseButtons;
// The counter from which drawn parts take decreasing draw orders.
extern int g_guiDrawOrder;

// One entry of a screen's navigation table.
struct cGuiFocusItem {
  char name[256] = {};
  char up[256] = {};
  char down[256] = {};
  char left[256] = {};
  char right[256] = {};
  cGuiFocusItem* next = nullptr;
};

class cGuiElement {
 public:
  cGuiElement(cGuiManager* manager, const char* name, cGuiElement* parent);
  cGuiElement(const cGuiElement&) = delete;
  cGuiElement& operator=(const cGuiElement&) = delete;

  virtual ~cGuiElement();
  virtual bool IsNamed(const char* name) const;
  virtual const char* GetName() const { return m_szName; }
  virtual void AssignDrawOrder(int& order);
  virtual void SetScale(float scale);
  virtual float GetScale() const { return m_fScale; }
  virtual void ScaleBy(float factor);
  virtual void SetVisible(bool visible);
  virtual bool IsVisible() const { return m_bVisible; }
  virtual void ToggleVisible() { SetVisible(!IsVisible()); }
  virtual void SetAlpha(float a) { SetColor(m_fRed, m_fGreen, m_fBlue, a); }
  virtual float GetAlpha() const { return m_fAlpha; }
  virtual void AddAlpha(float d) { SetAlpha(GetAlpha() + d); }
  virtual void SetColor(float r, float g, float b, float a);
  virtual void GetColor(float& r, float& g, float& b, float& a) const;
  virtual void AddColor(float dr, float dg, float db, float da);
  virtual void SetPosition(float x, float y);
  virtual void GetPosition(float& x, float& y) const {
    x = m_fX;
    y = m_fY;
  }
  virtual void Move(float dx, float dy) { SetPosition(m_fX + dx, m_fY + dy); }
  virtual void SetAbsPosition(float x, float y);
  virtual void GetAbsPosition(float& x, float& y) const;
  virtual void MoveAbs(float dx, float dy) { Move(dx, dy); }
  virtual void GetCenter(float& x, float& y) const;
  virtual void SetSize(float w, float h);
  virtual void GetSize(float& w, float& h) const {
    w = m_fWidth;
    h = m_fHeight;
  }
  virtual void Resize(float dw, float dh) { SetSize(m_fWidth + dw, m_fHeight + dh); }
  virtual void SetListener(cGuiListener* listener) { m_pListener = listener; }
  virtual void Update(float dt);
  virtual cGuiElement* FindChild(const char* name);
  virtual bool SetFocus();
  virtual bool NavigateUp();
  virtual bool NavigateDown();
  virtual bool NavigateLeft();
  virtual bool NavigateRight();
  virtual bool Activate();
  virtual bool OnFocusLost() { return false; }
  virtual void Clear();
  virtual bool SetHidden(bool hidden);
  virtual bool IsHidden() const { return m_bHidden; }
  virtual bool LoadChildren(const TiXmlElement* element);
  virtual bool Load(const TiXmlElement* element, bool skipTypeCheck);
  virtual bool Save(TiXmlNode* node, bool intoGiven);
  virtual bool Refresh();
  virtual bool OnKey(char ch, int keyCode, bool flag1, bool flag2, bool flag3);
  virtual bool OnMouse(float x, float y, std::uint32_t buttons);

  // Non-virtual helpers.
  bool IsShown() const { return m_bVisible && !m_bHidden; }
  bool HasFocus() const { return g_guiFocusedElement == this; }
  cGuiListener* GetListener() const { return m_pListener; }
  cGuiManager* GetManager() const { return m_pManager; }
  cGuiElement* GetParent() const { return m_pParent; }
  cGuiElement* GetFirstChild() const { return m_pFirstChild; }
  cGuiElement* GetNext() const { return m_pNext; }
  cGuiElement* GetPrevious() const { return m_pPrevious; }
  const char* GetInitialFocus() const { return m_szInitialFocus; }
  const cGuiFocusItem* GetFocusItems() const { return m_pFocusItems; }
  // Adds a copy of item behind the navigation table's entries, so those
  // read from the screen file keep precedence for the names they give.
  void AppendFocusItem(const cGuiFocusItem& item);
  // Drops the whole navigation table.
  void ClearFocusItems();
  // On a screen: gives the focus to the element, or where it refuses it
  // (disabled, hidden) to the first that takes it on the ways the focus
  // walk passes such targets, onward before back. False when none does.
  bool FocusOn(cGuiElement* element);
  // On a screen: the same from its initial-focus element.
  bool FocusFirst();
  // The element is the screen or lies below it.
  bool IsBelow(const cGuiElement* screen) const;
  // Seen by the player as far as the screen goes: the element and every
  // parent below the screen are visible.
  bool IsShownBelow(const cGuiElement* screen) const;
  std::uint32_t GetLastButtons() const { return m_iLastButtons; }
  // Goes on from the pointer position and buttons another element last
  // saw, as if it had seen them itself.
  void TakePointerFrom(const cGuiElement& other) {
    m_fLastMouseX = other.m_fLastMouseX;
    m_fLastMouseY = other.m_fLastMouseY;
    m_iLastButtons = other.m_iLastButtons;
  }
  void SetName(const char* name);
  void SetUserData(std::uintptr_t value) { m_UserData = value; }
  std::uintptr_t GetUserData() const { return m_UserData; }
  // The on-screen rectangle: absolute position and size times the scale.
  void GetScreenRect(float& left, float& top, float& right, float& bottom) const;

  // Child list maintenance.
  void AppendChild(cGuiElement* child);
  void PrependChild(cGuiElement* child);
  void UnlinkChild(cGuiElement* child);
  // Sibling links, used by the manager's screen list.
  void SetSiblings(cGuiElement* previous, cGuiElement* next) {
    m_pPrevious = previous;
    m_pNext = next;
  }

 protected:
  void ClearElementState();
  void DeleteChildren();
  bool Navigate(int direction);
  // One step from the focused element along its item of the screen's
  // navigation table.
  bool NavigateFrom(cGuiElement* focused, const cGuiFocusItem& item, int direction);
  // Focuses next, or passes over it and the targets after it that refuse
  // the focus, in the direction.
  bool WalkOn(cGuiElement* next, int direction);
  const cGuiFocusItem* FindFocusItem(const cGuiElement* element) const;
  static const char* FocusTarget(const cGuiFocusItem& item, int direction);
  bool LoadCommon(const TiXmlElement* element, bool skipTypeCheck, const char* type);
  bool SaveCommon(TiXmlNode* node, bool intoGiven, const char* type, TiXmlElement*& target);

  std::uintptr_t m_UserData = 0;
  float m_fX = 0, m_fY = 0;
  float m_fWidth = 0, m_fHeight = 0;
  char m_szName[256] = {};
  bool m_bVisible = true;
  bool m_bHidden = false;
  float m_fScale = 1;
  float m_fRed = 1, m_fGreen = 1, m_fBlue = 1, m_fAlpha = 1;
  float m_fLastMouseX = 0, m_fLastMouseY = 0;
  std::uint32_t m_iLastButtons = 0;
  char m_szInitialFocus[256] = {};
  cGuiFocusItem* m_pFocusItems = nullptr;
  cGuiManager* m_pManager = nullptr;
  cGuiElement* m_pNext = nullptr;
  cGuiElement* m_pPrevious = nullptr;
  cGuiElement* m_pParent = nullptr;
  cGuiElement* m_pFirstChild = nullptr;
  cGuiListener* m_pListener = nullptr;
};

// The widget factory: a new element of the type named (without regard to
// case), or none for an unknown type.
cGuiElement* CreateGuiElement(cGuiManager* manager, cGuiElement* parent, const char* type);
