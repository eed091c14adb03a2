#include "game/gui/sprite_sheet.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "game/app/paths.h"
#include "game/app/resources.h"
#include "game/gui/gui_toolkit.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "platform/win32/path_resolve.h"

cSpriteSheet::cSpriteSheet(const char* name) {
  if (!name || !*name) return;
  // A name that is already absolute (a drive letter, or a leading '/' on
  // this platform) is used as it is.
  bool absolute = name[0] == '/' || (name[0] && name[1] == ':');
  std::string path = absolute ? std::string(name) : std::string(InstallPath(name));
  const std::string def = path + ".def";
  if (!m_Def.Load(def.c_str())) {
    // A name that leads out of the install was named by the lookup the load
    // went through, and nothing more is asked about it. Asked only here:
    // the lookup has held the name already, and the HUD builds hundreds of
    // sheets.
    if (!Vision::File.IsInside(def.c_str())) return;
    GuiToolkit::Log(
        "Sprite definition \"%s\" is refused: %s", def.c_str(),
        path_resolve::Exists(def) ? "its texture name or frame table runs past the end of the file" : "it is missing");
    m_Def.Release();
    return;
  }
  if (m_Def.GetTextureName()[0]) {
    std::string::size_type cut = path.find_last_of("/\\");
    std::string texture = (cut == std::string::npos ? std::string() : path.substr(0, cut + 1)) + m_Def.GetTextureName();
    // The picture's name comes from the .def: the lookup names that file
    // with it when it leads out, before any extension is looked for.
    const VisFileNamingScope naming(def.c_str());
    if (Vision::File.Admit(texture.c_str())) {
      std::string file = ResolveTextureFile(texture.c_str());
      m_pMask = ::CreateScreenMask(file.c_str(), 0, 0);
      // A picture that is there but does not decode is named by the texture
      // loader; one that is not there at all is named here.
      if (!m_pMask && !path_resolve::Exists(file))
        GuiToolkit::Log("Sprite definition \"%s\" is refused: its picture \"%s\" is missing", def.c_str(),
                        texture.c_str());
    }
  }
  if (GetFrameCount() > 0) {
    m_fWidth = static_cast<float>(m_Def.GetSrcWidth(0));
    m_fHeight = static_cast<float>(m_Def.GetSrcHeight(0));
  }
}

bool cSpriteSheet::HoldOffsets(int frame, int minX, int minY, int maxX, int maxY) {
  cSpriteFrame* f = m_Def.GetFrame(frame);
  if (!f) return false;
  const std::int32_t x = std::clamp(f->offsetX, minX, std::max(minX, maxX));
  const std::int32_t y = std::clamp(f->offsetY, minY, std::max(minY, maxY));
  const bool changed = x != f->offsetX || y != f->offsetY;
  f->offsetX = x;
  f->offsetY = y;
  return changed;
}

cSpriteSheet::~cSpriteSheet() {
  delete m_pMask;
  m_Def.Release();
}

cSpriteFrame cSpriteSheet::Current() const {
  const cSpriteFrame* f = m_Def.GetFrame(static_cast<int>(m_fFrame));
  return f ? *f : cSpriteFrame{};
}

void cSpriteSheet::SetVisible(bool visible) {
  if (m_pMask) m_pMask->SetVisible(visible);
}

bool cSpriteSheet::IsVisible() const { return m_pMask && m_pMask->IsVisible(); }

void cSpriteSheet::SetPosition(float x, float y) {
  if (!m_pMask) return;
  cSpriteFrame f = Current();
  m_pMask->SetPos(std::floor(x + static_cast<float>(f.offsetX) - 0.5f),
                  std::floor(y + static_cast<float>(f.offsetY) - 0.5f));
}

void cSpriteSheet::GetPosition(float& x, float& y) const {
  x = y = 0;
  if (!m_pMask) return;
  cSpriteFrame f = Current();
  m_pMask->GetPos(x, y);
  x -= static_cast<float>(f.offsetX) - 0.5f;
  y -= static_cast<float>(f.offsetY) - 0.5f;
}

void cSpriteSheet::Move(float dx, float dy) {
  float x, y;
  GetPosition(x, y);
  SetPosition(x + dx, y + dy);
}

void cSpriteSheet::SetRange(bool mirrorX, bool mirrorY) {
  cSpriteFrame f = Current();
  float sx = static_cast<float>(f.srcX), sy = static_cast<float>(f.srcY);
  float sw = static_cast<float>(f.srcWidth), sh = static_cast<float>(f.srcHeight);
  float x1 = sx + sw * m_fCropLeft, x2 = sx + sw * m_fCropRight;
  float y1 = sy + sh * m_fCropTop, y2 = sy + sh * m_fCropBottom;
  if (mirrorX) std::swap(x1, x2);
  if (mirrorY) std::swap(y1, y2);
  m_pMask->SetTextureRange(x1, y1, x2, y2);
}

void cSpriteSheet::SetSize(float w, float h) {
  cSpriteFrame f = Current();
  // A frame with no logical size gives no scale factor: the image is then
  // shown at the size asked for.
  m_fWidth = f.width != 0 ? static_cast<float>(f.srcWidth) * (w / static_cast<float>(f.width)) : w;
  m_fHeight = f.height != 0 ? static_cast<float>(f.srcHeight) * (h / static_cast<float>(f.height)) : h;
  if (!m_pMask) return;
  if (m_fWidth < 0 || m_fHeight < 0) SetRange(m_fWidth < 0, m_fHeight < 0);
  m_pMask->SetTargetSize(std::fabs(m_fWidth), std::fabs(m_fHeight));
}

void cSpriteSheet::GetSize(float& w, float& h) const {
  if (!m_pMask) {
    w = h = 0;
    return;
  }
  w = m_fWidth;
  h = m_fHeight;
}

void cSpriteSheet::Resize(float dw, float dh) {
  float w, h;
  GetSize(w, h);
  SetSize(w + dw, h + dh);
}

void cSpriteSheet::SetFrame(float frame, bool resize) {
  long long count = GetFrameCount();
  if (count == 0) return;
  float x, y;
  GetPosition(x, y);
  // Whole frames only; out-of-range and non-finite values wrap or count as 0
  // instead of overflowing the conversion.
  long long i = 0;
  if (std::isfinite(frame)) i = static_cast<long long>(std::fmod(std::trunc(frame), static_cast<float>(count)));
  m_fFrame = static_cast<float>((count + i % count) % count);
  if (!m_pMask) return;
  SetPosition(x, y);
  cSpriteFrame f = Current();
  if (resize)
    SetSize(static_cast<float>(f.srcWidth) * (m_fCropRight - m_fCropLeft),
            static_cast<float>(f.srcHeight) * (m_fCropBottom - m_fCropTop));
  SetRange(false, false);
}

void cSpriteSheet::SetColor(VColorRef color) {
  if (m_pMask) m_pMask->SetColor(color);
}

void cSpriteSheet::GetColor(VColorRef& color) const { color = m_pMask ? m_pMask->GetColor() : V_RGBA_BLACK; }

void cSpriteSheet::SetOrder(int order) {
  if (m_pMask) m_pMask->SetOrder(order);
}

void cSpriteSheet::SetCrop(float left, float top, float right, float bottom) {
  if (m_pMask) {
    cSpriteFrame f = Current();
    float sw = static_cast<float>(f.srcWidth), sh = static_cast<float>(f.srcHeight);
    Move(sw * (left - m_fCropLeft), sh * (top - m_fCropTop));
    SetSize(sw * (right - left), sh * (bottom - top));
    float sx = static_cast<float>(f.srcX), sy = static_cast<float>(f.srcY);
    m_pMask->SetTextureRange(sx + sw * left, sy + sh * top, sx + sw * right, sy + sh * bottom);
  }
  m_fCropLeft = left;
  m_fCropTop = top;
  m_fCropRight = right;
  m_fCropBottom = bottom;
}
