#pragma once
// The picture widget: one frame of a sprite sheet in the element rectangle,
// tinted by its own colour times the element colour.
#include "game/gui/gui_element.h"
#include "platform/engine/color.h"

class cSpriteSheet;
class cGuiPicture;

// An optional object told after each Update of a picture (not owned).
class cGuiPictureController {
 public:
  virtual ~cGuiPictureController() = default;
  virtual void Update(cGuiPicture* picture, float dt) = 0;
};

class cGuiPicture : public cGuiElement {
 public:
  cGuiPicture(cGuiManager* manager, const char* name, cGuiElement* parent);
  ~cGuiPicture() override;

  void AssignDrawOrder(int& order) override;
  void Update(float dt) override;
  void Clear() override;
  bool Load(const TiXmlElement* element, bool skipTypeCheck) override;
  bool Save(TiXmlNode* node, bool intoGiven) override;
  bool Refresh() override;

  virtual bool SetImage(const char* file);
  virtual void SetController(cGuiPictureController* controller) { m_pController = controller; }
  virtual bool HasController() const { return m_pController != nullptr; }
  virtual cSpriteSheet* GetSpriteSheet() const { return m_pSheet; }

  VColorRef GetPictureColor() const { return m_Color; }
  void SetPictureColor(VColorRef color) { m_Color = color; }
  const char* GetFile() const { return m_szFile; }
  // Used by compound widgets: the colour's alpha alone, keeping red, green
  // and blue.
  void SetAlphaOnly(float alpha) { SetColor(m_fRed, m_fGreen, m_fBlue, alpha); }

 private:
  void ClearPicture();
  VColorRef m_Color = V_RGBA_WHITE;
  char m_szFile[260] = {};
  cSpriteSheet* m_pSheet = nullptr;
  cGuiPictureController* m_pController = nullptr;
};
