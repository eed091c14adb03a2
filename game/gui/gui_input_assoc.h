/*
 * Declares a widget that is both an element of the GUI tree and a listener, so the events of other
 * elements can be delivered to it through the On... overrides. Its state is held in two flags,
 * each with its own setter and getter. The three pictures and the caption are reached through
 * plain getters that hand out the stored pointers.
 */
#pragma once
// The input-association widget: one field of the controls page showing the
// input bound to an action, in three states: idle, marked (dimmed) and
// active (waiting for the new input).
#include "game/gui/gui_element.h"

class cGuiPicture;
class cGuiLabel;

class cGuiInputAssoc : public cGuiElement, public cGuiListener {
 public:
  cGuiInputAssoc(cGuiManager* manager, const char* name, cGuiElement* parent);
  ~cGuiInputAssoc() override;

  void AssignDrawOrder(int& order) override;
  void SetColor(float r, float g, float b, float a) override;
  void Update(float dt) override;
  bool Activate() override;
  void Clear() override;
  bool Load(const TiXmlElement* element, bool skipTypeCheck) override;
  bool Save(TiXmlNode* node, bool intoGiven) override;
  bool Refresh() override;

  virtual void SetCaption(const char* text);
  virtual void SetActive(bool active);
  virtual bool IsActive() const { return m_bActive; }
  virtual void SetMarked(bool marked);
  virtual bool IsMarked() const { return m_bMarked; }

  bool OnRefresh(cGuiElement* element) override;
  bool OnHotKey(cGuiElement* element) override;
  // This overload would hide the element's own OnKey from callers of this class; the
  // using-declaration after the overrides keeps both callable.
  bool OnKey(cGuiElement* element, char ch, int keyCode, bool f1, bool f2, bool f3) override;
  bool OnMouseEnter(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseMove(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseLeave(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseDown(cGuiElement* element, float x, float y, std::uint32_t pressed) override;
  bool OnMouseUp(cGuiElement* element, float x, float y, std::uint32_t released) override;
  bool OnCommand(cGuiElement* element, int code, const char* text, int length) override;
  using cGuiElement::OnKey;

  cGuiPicture* GetNormalPicture() const { return m_pNormal; }
  cGuiPicture* GetFocusPicture() const { return m_pFocus; }
  cGuiPicture* GetActivePicture() const { return m_pActive; }
  cGuiLabel* GetCaption() const { return m_pCaption; }

 private:
  void ClearAssoc();
  // Two separate flags rather than one state value, so code that changes one has to consider the
  // other.
  bool m_bActive = false;
  bool m_bMarked = false;
  // Null by default and returned unchecked by the getters, so a caller must be ready for null.
  cGuiPicture* m_pNormal = nullptr;
  cGuiPicture* m_pFocus = nullptr;
  cGuiPicture* m_pActive = nullptr;
  cGuiLabel* m_pCaption = nullptr;
};
