#pragma once
// A country of the campaign map: built from its own country file, lit while
// the pointer is over its shape, which a per-pixel hit mask (alpha above 64
// of an image beside the country file) decides.
#include <cstdint>
#include <memory>

#include "game/gui/gui_element.h"

class cSpriteSheet;

class cGuiCountry : public cGuiElement {
 public:
  static constexpr std::uint32_t kOverColor = 0x55FFFFFFu;
  static constexpr std::uint8_t kHitAlpha = 64;
  // The page the menu's map is laid out for: the region a country's
  // pictures are held to when it has no sized parent.
  static constexpr int kMapWidth = 1024, kMapHeight = 768;

  // path: the country file; none builds an empty country. A parent gets the
  // country at the head of its child list.
  cGuiCountry(cGuiManager* manager, const char* name, const char* path, cGuiElement* parent);
  ~cGuiCountry() override;

  void AssignDrawOrder(int& order) override;
  void SetColor(float r, float g, float b, float a) override;
  void GetCenter(float& x, float& y) const override;
  void Update(float dt) override { cGuiElement::Update(dt); }
  bool Activate() override;
  void Clear() override;
  bool Load(const TiXmlElement*, bool) override { return false; }
  bool Save(TiXmlNode*, bool) override { return false; }
  bool Refresh() override;
  bool OnMouse(float x, float y, std::uint32_t buttons) override;

  virtual void SetEnabled(bool enabled);
  virtual bool IsEnabled() const { return m_bEnabled; }

  bool IsHover() const { return m_bHover; }
  const char* GetDisplayName() const { return m_szDisplayName; }
  cSpriteSheet* GetNormalImage() const { return m_pNormal; }
  cSpriteSheet* GetOverImage() const { return m_pOver; }
  cSpriteSheet* GetDisabledImage() const { return m_pDisabled; }
  cSpriteSheet* GetInfoImage() const { return m_pInfo; }
  int GetMaskWidth() const { return m_iMaskW; }
  int GetMaskHeight() const { return m_iMaskH; }
  // The hit-mask cell, 0 outside the mask.
  int GetMaskCell(int column, int row) const;
  // A point on the screen inside the country's shape, the one nearest the
  // middle of its picture; false for a country without a shape.
  bool GetInsidePoint(float& x, float& y) const;

 private:
  void ClearCountry();
  void LoadFile(const char* path);
  // The size of the map the country's pictures must stay on: its parent's,
  // or the menu's page.
  void MapExtent(int& width, int& height) const;
  void BuildMask(const char* path);
  // The over image's rectangle on screen: its place and size as drawn, or,
  // when its picture did not load, where frame 0 would be drawn at the
  // element's place, so a country whose picture is damaged can still be
  // chosen.
  void GetOverRect(float& left, float& top, float& width, float& height) const;

  bool m_bEnabled = true;
  bool m_bHover = false;
  char m_szDisplayName[128] = {};
  cSpriteSheet* m_pNormal = nullptr;
  cSpriteSheet* m_pOver = nullptr;
  cSpriteSheet* m_pDisabled = nullptr;
  cSpriteSheet* m_pInfo = nullptr;
  std::unique_ptr<std::uint8_t[]> m_pMask;
  int m_iMaskW = 0, m_iMaskH = 0;
};
