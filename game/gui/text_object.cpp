/*
 * Turns a string into positioned, clipped quads and hands them to a screen mask the object owns.
 * Setters store state and rebuild the quads only when their relayout argument is true, so several
 * changes can be made for the price of one layout. SetText sizes the buffers and takes the
 * measurement that GetScaledSize reports. LayoutFirst walks the bytes with a pen in unscaled
 * units, scales each quad and passes it through StoreFrame. GetCharRect reads the rectangles which
 * that walk leaves behind.
 */
#include "game/gui/text_object.h"

#include <cmath>
#include <cstring>
#include <new>

#include "game/app/resources.h"
#include "game/gui/gui_toolkit.h"
#include "game/gui/gui_xml.h"
#include "platform/engine/vision.h"

// Without a font there is no mask, so later code tests m_pMask before using it. The text starts
// hidden, and a layout yields no quads until SetVisible(true).
cTextObject::cTextObject(cBitmapFont* font) : m_pFont(font) {
  m_Box = cTextBox{0, 0, Vision::Video.GetScreenWidth(), Vision::Video.GetScreenHeight()};
  if (font)
    m_pMask =
        ::CreateScreenMask(font->GetTextureName(), Vision::Video.GetScreenWidth(), Vision::Video.GetScreenHeight());
}

cTextObject::~cTextObject() {
  delete m_pMask;
  // The slot is cleared only if it still names this object, since the holder may have moved on to
  // another text. The slot's own memory must outlive this object or be unset first.
  if (m_ppOwner && *m_ppOwner == this) *m_ppOwner = nullptr;
}

void cTextObject::SetText(const char* text, bool relayout) {
  // No text at all measures as nothing; an empty string is one empty line
  // and measures one line high, like any other text.
  const bool none = text == nullptr;
  if (!text) text = "";
  std::size_t len = std::strlen(text);
  // Keeps the length and the rounded capacity within int: the largest length let through rounds up
  // to 0x7FFFFFF0.
  if (len >= 0x7FFFFFF0u) return;
  if (static_cast<int>(len) >= m_iCapacity) {
    // Rounds up to a multiple of 16 with room for the terminator: 15 characters take 16 bytes, 16
    // take 32.
    int capacity = static_cast<int>((len / 16 + 1) * 16);
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[capacity]);
    std::unique_ptr<VisMaskFrame_t[]> frames(new (std::nothrow) VisMaskFrame_t[static_cast<std::size_t>(capacity) * kFramesPerChar]);
    std::unique_ptr<cCharRect[]> rects(new (std::nothrow) cCharRect[capacity]);
    // All three buffers are obtained before any member changes, so a failed allocation leaves the
    // old text and layout usable.
    if (!buffer || !frames || !rects) return;
    // The text may point into the old buffer: copy before it is freed.
    std::memcpy(buffer.get(), text, len + 1);
    // Freeing the old buffer would leave a text that pointed into it dangling; from here on the
    // new copy is the source, and the move below copies it onto itself.
    text = buffer.get();
    m_pText = std::move(buffer);
    m_pRects = std::move(rects);
    m_pFrames = std::move(frames);
    m_iCapacity = capacity;
    m_iFrameCount = 0;
  }
  // The text may be (a tail of) the stored one.
  std::memmove(m_pText.get(), text, len + 1);
  m_iLength = static_cast<int>(len);
  // Without relayout the measured size and the quads still belong to the previous text. No other
  // method refreshes the measured size.
  if (relayout) {
    if (m_pFont && !none)
      m_pFont->Measure(GetText(), m_iTabWidth, m_bWordWrap ? static_cast<float>(m_Box.right - m_Box.left) : 0.0f,
                       m_fMeasuredW, m_fMeasuredH, false, m_fCharSpacing, m_fLineSpacing);
    else
      m_fMeasuredW = m_fMeasuredH = 0;
    Layout();
  }
}

// The mask follows at once, but a layout made while hidden holds no quads, so showing the text
// after one needs a relayout.
void cTextObject::SetVisible(bool visible, bool relayout) {
  m_bVisible = visible;
  if (m_pMask) m_pMask->SetVisible(visible);
  Relayout(relayout);
}

void cTextObject::SetPosition(float x, float y, bool relayout) {
  m_fX = x;
  m_fY = y;
  Relayout(relayout);
}

// Scale multiplies the position as well as the glyphs: left-aligned text at x 100 with scale 2
// starts near x 200.
void cTextObject::SetScale(float scale, bool relayout) {
  m_fScale = scale;
  Relayout(relayout);
}

void cTextObject::SetAlignment(std::uint32_t flags, bool relayout) {
  m_iAlignment = flags;
  Relayout(relayout);
}

void cTextObject::SetColor(VColorRef color, bool relayout) {
  m_Color = color;
  Relayout(relayout);
}

void cTextObject::SetAlpha(std::uint8_t alpha, bool relayout) {
  m_Color.a = alpha;
  Relayout(relayout);
}

// A shadow with both offsets zero is switched off.
void cTextObject::SetShadow(float offsetX, float offsetY, VColorRef color, bool relayout) {
  m_fShadowX = offsetX;
  m_fShadowY = offsetY;
  m_ShadowColor = color;
  m_bShadow = offsetX != 0 || offsetY != 0;
  Relayout(relayout);
}

void cTextObject::SetAntialias(float amount, bool relayout) {
  m_fAntialias = amount;
  m_bAntialias = amount != 0;
  Relayout(relayout);
}

void cTextObject::SetWordWrap(bool on, bool relayout) {
  m_bWordWrap = on;
  Relayout(relayout);
}

void cTextObject::SetTabWidth(int width, bool relayout) {
  m_iTabWidth = width;
  Relayout(relayout);
}

// Lays nothing out; the spacing takes effect at the next layout.
void cTextObject::SetSpacing(float charSpacing, float lineSpacing) {
  m_fCharSpacing = charSpacing;
  m_fLineSpacing = lineSpacing;
}

void cTextObject::SetBox(const cTextBox* box, bool relayout) {
  m_Box = box ? *box : cTextBox{0, 0, Vision::Video.GetScreenWidth(), Vision::Video.GetScreenHeight()};
  Relayout(relayout);
}

void cTextObject::SetGlyphHook(GuiGlyphHook hook, void* user, bool relayout) {
  m_pGlyphHook = hook;
  m_pGlyphUser = user;
  Relayout(relayout);
}

void cTextObject::SetClipHook(GuiClipHook hook, void* user, bool relayout) {
  m_pClipHook = hook;
  m_pClipUser = user;
  Relayout(relayout);
}

void cTextObject::SetOrder(int order) {
  if (m_pMask) m_pMask->SetOrder(order);
}

void cTextObject::GetScaledSize(float& width, float& height) const {
  width = m_fMeasuredW * m_fScale;
  height = m_fMeasuredH * m_fScale;
}

// Characters that got no rectangle, such as tabs, line breaks, spaces under word wrap and glyphs
// the hook skipped, fall through to a 1 by 1 rectangle at the aligned text position.
void cTextObject::GetCharRect(int index, float& x, float& y, float& width, float& height) const {
  if (index >= 0 && index < m_iLength && index < m_iRectCount && m_pRects[index].drawn) {
    const cCharRect& r = m_pRects[index];
    x = r.x;
    y = r.y;
    width = r.width;
    height = r.height;
    return;
  }
  float w, h;
  GetScaledSize(w, h);
  x = m_fX;
  y = m_fY;
  if (m_iAlignment & GUI_ALIGN_HCENTER) x -= 0.5f * w;
  if (m_iAlignment & GUI_ALIGN_RIGHT) x -= w;
  if (m_iAlignment & GUI_ALIGN_VCENTER) y -= 0.5f * h;
  if (m_iAlignment & GUI_ALIGN_BOTTOM) y -= h;
  width = height = 1;
}

void cTextObject::StoreFrame(VisMaskFrame_t f) {
  if (f.width == 0 || f.height == 0) return;
  // A character needs at most six quads (one shadow, four antialias copies, its own), which fits
  // within kFramesPerChar.
  if (m_iFrameCount >= m_iCapacity * kFramesPerChar) return;
  // A clip hook replaces the box test entirely; it may change the frame or drop it.
  if (m_pClipHook) {
    if (!m_pClipHook(f, this, m_pClipUser)) return;
  } else {
    // The box is kept in unscaled units and the quads are already scaled, so its edges are scaled
    // first: a right edge of 400 at scale 2 clips at 800.
    const float l = static_cast<float>(m_Box.left) * m_fScale, t = static_cast<float>(m_Box.top) * m_fScale;
    const float r = static_cast<float>(m_Box.right) * m_fScale, b = static_cast<float>(m_Box.bottom) * m_fScale;
    if (f.x >= r || f.x + f.width <= l || f.y >= b || f.y + f.height <= t) return;
    if (f.x < l) {
      float d = l - f.x;
      f.x += d;
      f.width -= d;
      f.srcX += d;
      f.srcWidth -= d;
    }
    if (f.x + f.width > r) {
      float d = f.x + f.width - r;
      f.width -= d;
      f.srcWidth -= d;
    }
    if (f.y < t) {
      float d = t - f.y;
      f.y += d;
      f.height -= d;
      f.srcY += d;
      f.srcHeight -= d;
    }
    if (f.y + f.height > b) {
      float d = f.y + f.height - b;
      f.height -= d;
      f.srcHeight -= d;
    }
  }
  // Shifted only after clipping, so the box is compared with unshifted coordinates.
  f.x -= 0.5f;
  f.y -= 0.5f;
  // The rotation centre is the middle of the quad as clipped and shifted, so it has to be worked
  // out last.
  if (f.angle != 0) {
    f.centerX = f.x + 0.5f * f.width;
    f.centerY = f.y + 0.5f * f.height;
  }
  m_pFrames[m_iFrameCount++] = f;
}

void cTextObject::Layout() { LayoutFirst(-1); }

void cTextObject::LayoutFirst(int count) {
  m_iFrameCount = 0;
  m_iRectCount = 0;
  int length = count < 0 || count > m_iLength ? m_iLength : count;
  if (m_pFont && m_bVisible && length > 0 && m_pFrames) {
    const char* text = m_pText.get();
    const float lineStep = static_cast<float>(m_pFont->GetLineHeight()) + m_fLineSpacing;
    const float wrapWidth = m_bWordWrap ? static_cast<float>(m_Box.right - m_Box.left) : 0.0f;
    float ax = m_fX, ay = m_fY;
    // Only the bytes being laid out are measured, so aligned text moves as count grows. With x 400
    // and a width of 100, centring starts at 350 and right alignment at 300.
    if (m_iAlignment) {
      float w, h;
      m_pFont->MeasureN(text, length, m_iTabWidth, wrapWidth, w, h, false, m_fCharSpacing, m_fLineSpacing);
      if (m_iAlignment & GUI_ALIGN_HCENTER) ax -= 0.5f * w;
      if (m_iAlignment & GUI_ALIGN_RIGHT) ax -= w;
      if (m_iAlignment & GUI_ALIGN_VCENTER) ay -= 0.5f * h;
      if (m_iAlignment & GUI_ALIGN_BOTTOM) ay -= h;
    }
    // Without word wrap each line is centred on m_fX by its own width; with it, the block is
    // shifted as a whole and its lines share one left edge.
    const bool centredLines = (m_iAlignment & GUI_ALIGN_HCENTER) && !m_bWordWrap;
    auto lineStartAt = [&](int from) {
      float w, h;
      m_pFont->MeasureN(text + from, static_cast<std::size_t>(length - from), m_iTabWidth, 0, w, h, true,
                        m_fCharSpacing, m_fLineSpacing);
      return m_fX - 0.5f * w;
    };
    float lineStart = centredLines ? lineStartAt(0) : ax;
    float penX = lineStart, penY = ay;
    for (int i = 0; i < length; ++i) {
      if (m_pRects) {
        // Cleared for each character so that no rectangle of an earlier layout shows through.
        m_pRects[i] = cCharRect{};
        m_iRectCount = i + 1;
      }
      auto ch = static_cast<std::uint8_t>(text[i]);
      if (ch == 9) {
        penX += GuiTabAdvance(penX, m_iTabWidth);
      } else if (ch == 10) {
        if (centredLines) lineStart = lineStartAt(i + 1);
        penX = lineStart;
        penY += lineStep;
      } else if (ch == 13) {
        // Returns to the line start without moving down, so a CR LF pair makes one line break.
        penX = lineStart;
      } else if (ch == 32 && m_bWordWrap) {
        penX += static_cast<float>(m_pFont->GetGlyph(32).advance) + m_fCharSpacing;
        float end = penX;
        // Looks ahead over the next word to decide at the space whether it still fits. Breaks
        // happen only at spaces, so a word wider than the box is not split.
        for (int j = i + 1; j < length && text[j] != ' ' && text[j] != 10 && text[j] != 13; ++j)
          end += static_cast<float>(m_pFont->GetGlyph(static_cast<std::uint8_t>(text[j])).advance) + m_fCharSpacing;
        // Compared with the box's right edge, not its width: with the edge at 300, a pen at 250
        // after the space and a word of 60 reach 310, so the word goes to the next line.
        if (end >= static_cast<float>(m_Box.right)) {
          penX = lineStart;
          penY += lineStep;
        }
      } else {
        const cFontGlyph& g = m_pFont->GetGlyph(ch);
        float tw = static_cast<float>(g.width) * m_fScale, th = static_cast<float>(g.height) * m_fScale;
        float angle = 0;
        VColorRef color = m_Color;
        float advX = static_cast<float>(g.advance) + m_fCharSpacing, advY = 0;
        // The hook sees scaled sizes but unscaled advances. When it refuses a glyph the pen stays
        // put too, so the next character takes its place.
        if (m_pGlyphHook && !m_pGlyphHook(i, ch, tw, th, angle, color, advX, advY, this, m_pGlyphUser)) continue;
        VisMaskFrame_t f;
        f.srcX = g.srcX;
        f.srcY = g.srcY;
        f.srcWidth = g.width;
        f.srcHeight = g.height;
        f.x = (static_cast<float>(g.xOffset) + penX) * m_fScale;
        f.y = (static_cast<float>(g.yOffset) + penY) * m_fScale;
        f.width = tw;
        f.height = th;
        f.angle = angle;
        // Shadow and antialias copies are stored before the glyph, which therefore comes last in
        // the list.
        if (m_bShadow) {
          VisMaskFrame_t s = f;
          s.x += m_fShadowX * m_fScale;
          s.y += m_fShadowY * m_fScale;
          s.color = m_ShadowColor;
          StoreFrame(s);
        }
        if (m_bAntialias) {
          VisMaskFrame_t a = f;
          a.color = color;
          // Each of the four copies has a quarter of the glyph's alpha, 255 becoming 63, and is
          // offset by half the amount times the scale: amount 1 at scale 2 moves it one pixel.
          a.color.a = static_cast<std::uint8_t>(color.a >> 2);
          const float d = 0.5f * m_fAntialias * m_fScale;
          const float dx[4] = {d, -d, 0, 0}, dy[4] = {0, 0, d, -d};
          for (int k = 0; k < 4; ++k) {
            VisMaskFrame_t c = a;
            c.x += dx[k];
            c.y += dy[k];
            StoreFrame(c);
          }
        }
        f.color = color;
        if (m_pRects) {
          // As the glyph's own frame is stored: clipped to the box and moved
          // by half a pixel.
          const int before = m_iFrameCount;
          StoreFrame(f);
          // StoreFrame may have dropped the glyph, and then there is no frame at this index. Such
          // a glyph still counts as drawn and reports its unclipped rectangle.
          if (m_iFrameCount > before) {
            const VisMaskFrame_t& s = m_pFrames[before];
            m_pRects[i] = cCharRect{s.x, s.y, s.width, s.height, true};
          } else {
            m_pRects[i] = cCharRect{f.x - 0.5f, f.y - 0.5f, f.width, f.height, true};
          }
        } else {
          StoreFrame(f);
        }
        // A vertical advance from the hook stays in the pen: later glyphs and lines carry it on.
        penX += advX;
        penY += advY;
      }
    }
  }
  // Reached also when nothing was laid out, so hidden or empty text gives the mask a count of zero
  // instead of leaving the old one.
  if (!m_pMask) return;
  if (m_pFrames) {
    m_pMask->SetFrames(m_pFrames.get(), m_iFrameCount);
    m_pMask->SetVisible(m_bVisible);
  } else {
    m_pMask->SetVisible(false);
  }
}
