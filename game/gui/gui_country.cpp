#include "game/gui/gui_country.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include <tinyxml.h>

#include "game/app/resources.h"
#include "game/gui/gui_toolkit.h"
#include "game/gui/gui_xml.h"
#include "game/gui/sprite_sheet.h"
#include "platform/engine/bitmap.h"
#include "platform/engine/image.h"
#include "platform/engine/vision.h"
#include "platform/win32/path_resolve.h"

cGuiCountry::cGuiCountry(cGuiManager* manager, const char* name, const char* path, cGuiElement* parent)
    : cGuiElement(manager, name, parent) {
  if (parent) parent->PrependChild(this);
  if (path && *path) LoadFile(path);
  Refresh();
}

cGuiCountry::~cGuiCountry() { ClearCountry(); }

void cGuiCountry::ClearCountry() {
  delete m_pNormal;
  delete m_pOver;
  delete m_pDisabled;
  delete m_pInfo;
  m_pNormal = m_pOver = m_pDisabled = m_pInfo = nullptr;
  m_pMask.reset();
  m_iMaskW = m_iMaskH = 0;
  m_szDisplayName[0] = 0;
  m_bHover = false;
  m_bEnabled = true;
}

void cGuiCountry::Clear() {
  cGuiElement::Clear();
  ClearCountry();
}

void cGuiCountry::MapExtent(int& width, int& height) const {
  float w = 0, h = 0;
  if (m_pParent) m_pParent->GetSize(w, h);
  // A parent's size comes from a screen file; one beyond any screen is not
  // a map to hold pictures to.
  constexpr float kLargest = 65536;
  const bool sized = w >= 1 && h >= 1 && w <= kLargest && h <= kLargest;  // false for NaN too
  width = sized ? static_cast<int>(w) : kMapWidth;
  height = sized ? static_cast<int>(h) : kMapHeight;
}

void cGuiCountry::LoadFile(const char* path) {
  TiXmlDocument doc;
  if (!GuiToolkit::LoadXml(doc, path)) {
    // A name that leads out of the install was named by the lookup already.
    if (Vision::File.IsInside(path))
      GuiToolkit::Log("Country file \"%s\" is refused: %s", path, GuiToolkit::XmlLoadError(doc).c_str());
    return;
  }
  const TiXmlElement* country = doc.FirstChildElement("country");
  const TiXmlElement* images = country ? country->FirstChildElement("images") : nullptr;
  if (!images) {
    GuiToolkit::Log("Country file \"%s\" is refused: it has no \"%s\"", path, country ? "images" : "country");
    return;
  }
  GuiReadText(country->FirstChildElement("name"), m_szDisplayName, sizeof m_szDisplayName);
  std::string p(path);
  std::string::size_type cut = p.find_last_of("/\\");
  std::string prefix = cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
  // The pictures' names come from this file: a name the lookup refuses is
  // named with it.
  const VisFileNamingScope naming(path);
  int mapWidth = 0, mapHeight = 0;
  MapExtent(mapWidth, mapHeight);
  cSpriteSheet** slots[4] = {&m_pNormal, &m_pOver, &m_pDisabled, &m_pInfo};
  const char* names[4] = {"normal", "over", "disabled", "info"};
  for (int i = 0; i < 4; ++i) {
    const char* text = GuiElementText(images->FirstChildElement(names[i]));
    if (!text) continue;
    char file[260];
    GuiCopyText(file, sizeof file, (prefix + text).c_str());
    cSpriteSheet* sheet = new cSpriteSheet(file);
    *slots[i] = sheet;
    // The offsets place the picture on the map (the country itself stays
    // at the map's corner); a damaged one would put it, and the shape the
    // pointer must find, far off the map.
    const cSpriteDef& def = sheet->GetDefinition();
    if (def.GetFrameCount() > 0) {
      const int ox = def.GetOffsetX(0), oy = def.GetOffsetY(0);
      const int w = std::max(def.GetSrcWidth(0), 0), h = std::max(def.GetSrcHeight(0), 0);
      const int maxX = w < mapWidth ? mapWidth - w : 0, maxY = h < mapHeight ? mapHeight - h : 0;
      if (sheet->HoldOffsets(0, 0, 0, maxX, maxY))
        GuiToolkit::Log(
            "Country file \"%s\": the %s image \"%s\" is placed at (%d, %d), off the %d x %d map; it is "
            "held to (%d, %d)",
            path, names[i], text, ox, oy, mapWidth, mapHeight, def.GetOffsetX(0), def.GetOffsetY(0));
      // A frame without a logical width or height would be drawn at no
      // size, and the over image's shape could never be pointed at:
      // Refresh shows such a frame at its picture's size.
      if (def.GetWidth(0) == 0 || def.GetHeight(0) == 0)
        GuiToolkit::Log(
            "Country file \"%s\": the %s image \"%s\" has a frame of %d x %d; it is shown at its "
            "picture's size, %d x %d",
            path, names[i], text, def.GetWidth(0), def.GetHeight(0), def.GetSrcWidth(0), def.GetSrcHeight(0));
    }
    sheet->SetFrame(0, true);
    if (i == 1) {
      m_pOver->SetColor(VColorRef::FromPacked(kOverColor));
      BuildMask(path);
    }
  }
  if (!m_pOver) GuiToolkit::Log("Country file \"%s\" has no over image: the country cannot be chosen", path);
}

void cGuiCountry::BuildMask(const char* path) {
  const cSpriteDef& def = m_pOver->GetDefinition();
  if (def.GetFrameCount() == 0) {
    GuiToolkit::Log("Country file \"%s\": its over image has no frames; the country cannot be chosen", path);
    return;
  }
  const int w = def.GetSrcWidth(0), h = def.GetSrcHeight(0);
  if (w <= 0 || h <= 0) {
    GuiToolkit::Log("Country file \"%s\": the frame of its over image is %d x %d; the country cannot be chosen", path,
                    w, h);
    return;
  }
  // No picture the engine decodes is larger than this, so a bigger frame
  // comes from a damaged definition; its mask would only cost memory.
  if (w > Image_cl::kMaxSide || h > Image_cl::kMaxSide || static_cast<std::int64_t>(w) * h > Image_cl::kMaxValues) {
    GuiToolkit::Log(
        "Country file \"%s\": the frame of %d x %d is larger than any picture; the country cannot be chosen", path, w,
        h);
    return;
  }
  m_pMask.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(w) * static_cast<std::size_t>(h)]());
  if (!m_pMask) return;
  m_iMaskW = w;
  m_iMaskH = h;
  std::string base(path);
  std::string::size_type dot = base.find_last_of('.');
  std::string::size_type slash = base.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
  std::string file = ResolveTextureFile(base.c_str());
  if (!path_resolve::Exists(file)) {
    // No mask beside the country file: the country draws but cannot be
    // chosen, as a map without it was made to.
    GuiToolkit::Log("Hit mask of country file \"%s\" is missing: the country cannot be chosen", path);
    return;
  }
  // A mask that is there but damaged would leave the country unchoosable
  // and the campaign stuck on its map: the frame's rectangle answers for it.
  const auto fallBack = [&](const std::string& why) {
    GuiToolkit::Log("Hit mask \"%s\" is refused: %s; the country's whole rectangle reacts instead", file.c_str(),
                    why.c_str());
    std::fill_n(m_pMask.get(), static_cast<std::size_t>(w) * static_cast<std::size_t>(h), std::uint8_t{1});
  };
  VisBitmap_cl* bitmap = VisBitmap_cl::LoadBitmap(file.c_str());
  if (!bitmap) return fallBack("it is not a picture the engine can decode");
  const int sx = def.GetSrcX(0), sy = def.GetSrcY(0);
  if (sx < 0 || sy < 0 || bitmap->GetWidth() - sx < w || bitmap->GetHeight() - sy < h) {
    const std::string why = "it is " + std::to_string(bitmap->GetWidth()) + " x " +
                            std::to_string(bitmap->GetHeight()) + ", too small for the frame of " + std::to_string(w) +
                            " x " + std::to_string(h) + " at (" + std::to_string(sx) + ", " + std::to_string(sy) + ")";
    bitmap->Release();
    return fallBack(why);
  }
  bool any = false;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      VColorRef texel;
      bitmap->LookupTexelColor(texel, sx + c, sy + r);
      const bool hit = texel.a > kHitAlpha;
      m_pMask[static_cast<std::size_t>(r) * w + c] = hit ? 1 : 0;
      any = any || hit;
    }
  }
  bitmap->Release();
  // A whole mask that is clear is the map maker's word: the country shows
  // but cannot be chosen. Said, since nothing on the map shows why.
  if (!any)
    GuiToolkit::Log("Hit mask \"%s\" has no texel above alpha %d in its frame: the country cannot be chosen",
                    file.c_str(), kHitAlpha);
}

int cGuiCountry::GetMaskCell(int column, int row) const {
  if (!m_pMask || column < 0 || row < 0 || column >= m_iMaskW || row >= m_iMaskH) return 0;
  return m_pMask[static_cast<std::size_t>(row) * m_iMaskW + column];
}

bool cGuiCountry::GetInsidePoint(float& x, float& y) const {
  if (!m_pOver || !m_pMask) return false;
  float left, top, w, h;
  GetOverRect(left, top, w, h);
  const float middleX = 0.5f * w, middleY = 0.5f * h;
  float best = -1;
  // Only cells the pointer can reach inside the picture's rectangle count.
  const int columns = std::min(m_iMaskW, static_cast<int>(w)), rows = std::min(m_iMaskH, static_cast<int>(h));
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      if (!GetMaskCell(column, row)) continue;
      const float dx = static_cast<float>(column) + 0.5f - middleX, dy = static_cast<float>(row) + 0.5f - middleY;
      const float d = dx * dx + dy * dy;
      if (best >= 0 && d >= best) continue;
      best = d;
      x = left + static_cast<float>(column) + 0.5f;
      y = top + static_cast<float>(row) + 0.5f;
    }
  return best >= 0;
}

void cGuiCountry::SetEnabled(bool enabled) {
  m_bEnabled = enabled;
  Refresh();
}

bool cGuiCountry::Activate() {
  if (m_pListener) m_pListener->OnMouseDown(this, -1.0f, -1.0f, 1);
  return true;
}

void cGuiCountry::GetOverRect(float& left, float& top, float& width, float& height) const {
  left = top = width = height = 0;
  if (!m_pOver) return;
  const cSpriteDef& def = m_pOver->GetDefinition();
  const bool framed = def.GetFrameCount() > 0;
  const float ox = framed ? static_cast<float>(def.GetOffsetX(0)) : 0.0f;
  const float oy = framed ? static_cast<float>(def.GetOffsetY(0)) : 0.0f;
  if (m_pOver->GetMask() || !framed) {
    m_pOver->GetPosition(left, top);
    m_pOver->GetSize(width, height);
  } else {
    // Placed as SetPosition would have placed the picture (Refresh gives
    // it the element's place), at the size Refresh would have given it.
    left = std::floor(m_fX + ox - 0.5f) - ox + 0.5f;
    top = std::floor(m_fY + oy - 0.5f) - oy + 0.5f;
    width = static_cast<float>(def.GetSrcWidth(0));
    height = static_cast<float>(def.GetSrcHeight(0));
  }
  left += ox;
  top += oy;
}

void cGuiCountry::GetCenter(float& x, float& y) const {
  x = y = 0;
  if (!m_pOver) return;
  float left, top, w, h;
  GetOverRect(left, top, w, h);
  x = left + 0.5f * w;
  y = top + 0.5f * h;
}

void cGuiCountry::SetColor(float r, float g, float b, float a) {
  auto byte = [](float v) { return GuiColorByte(v * 255.0f); };
  VColorRef c(byte(r), byte(g), byte(b), byte(a));
  if (m_pNormal) m_pNormal->SetColor(c);
  if (m_pDisabled) m_pDisabled->SetColor(c);
  if (m_pInfo) m_pInfo->SetColor(c);
  if (m_pOver) m_pOver->SetColor(VColorRef(c.r, c.g, c.b, static_cast<std::uint8_t>(c.a / 3)));
}

void cGuiCountry::AssignDrawOrder(int& order) {
  for (cSpriteSheet* s : {m_pNormal, m_pOver, m_pDisabled, m_pInfo})
    if (s) s->SetOrder(--order);
  cGuiElement::AssignDrawOrder(order);
}

bool cGuiCountry::Refresh() {
  const bool shown = IsShown();
  for (cSpriteSheet* s : {m_pNormal, m_pOver, m_pDisabled, m_pInfo}) {
    if (!s) continue;
    s->SetPosition(m_fX, m_fY);
    const cSpriteDef& def = s->GetDefinition();
    if (def.GetFrameCount() > 0) {
      // The logical size, or the picture's where the frame has none (named
      // as the country was loaded).
      const int w = def.GetWidth(0) != 0 ? def.GetWidth(0) : def.GetSrcWidth(0);
      const int h = def.GetHeight(0) != 0 ? def.GetHeight(0) : def.GetSrcHeight(0);
      s->SetSize(static_cast<float>(w), static_cast<float>(h));
    }
  }
  if (m_pNormal) m_pNormal->SetVisible(shown);
  if (m_pOver) m_pOver->SetVisible(shown && m_bEnabled && m_bHover);
  if (m_pInfo) m_pInfo->SetVisible(shown && m_bEnabled && m_bHover);
  if (m_pDisabled) m_pDisabled->SetVisible(shown && !m_bEnabled);
  return true;
}

bool cGuiCountry::OnMouse(float x, float y, std::uint32_t buttons) {
  if (!m_pOver) return false;
  const bool old = m_bHover;
  m_bHover = false;
  float left, top, w, h;
  GetOverRect(left, top, w, h);
  if (left <= x && x < left + w && top <= y && y < top + h && m_pMask) {
    // The mask keeps the size of the over image's frame; a resized image
    // must not look past it.
    int column = static_cast<int>(x - left);
    int row = static_cast<int>(y - top);
    m_bHover = GetMaskCell(column, row) != 0;
  }
  if (!m_bHover) {
    if (m_bEnabled && old && m_pListener) m_pListener->OnMouseLeave(this, x, y, buttons);
    if (g_guiFocusedElement == this) g_guiFocusedElement = nullptr;
  } else if (m_bEnabled) {
    cGuiElement::SetFocus();
    if (!old && m_pListener) m_pListener->OnMouseEnter(this, x, y, buttons);
    if ((buttons & 1u) && m_pListener) m_pListener->OnMouseDown(this, x, y, buttons);
  }
  if (m_bHover != old) Refresh();
  return false;
}
