/*
 * Implements the texture manager's uploads on the CPU copy of the pixels, which is RGBA whatever
 * the source format. Uploads check their arguments first, then copy through CopyRows, count the
 * upload, clear the discarded mark and write a journal entry. A refused call changes neither the
 * texture nor the journal.
 */
#include <cstring>
#include <string>

#include "platform/engine/render_journal.h"
#include "platform/engine/texture.h"

namespace {
constexpr int kMaxSide = 16384;

// Zero means an unknown format; both upload methods refuse it before copying.
int BytesPerPixel(int format) { return format == V_TEXFORMAT_RGBA ? 4 : format == V_TEXFORMAT_RGB ? 3 : 0; }

// Copies a tightly packed source rectangle into the RGBA buffer at (x, y). Nothing is checked
// here: callers must have made sure that the rectangle lies inside the destination and that bpp is
// 3 or 4. With dstWidth 16, x 4 and y 2, the first pixel lands at byte (2 * 16 + 4) * 4 = 144.
void CopyRows(std::vector<std::uint8_t>& dst, int dstWidth, int x, int y, int width, int height, int bpp,
              const std::uint8_t* src) {
  if (bpp == 4) {
    // Same layout on both sides: whole rows at a time.
    for (int row = 0; row < height; ++row)
      std::memcpy(dst.data() + (static_cast<size_t>(y + row) * dstWidth + x) * 4,
                  src + static_cast<size_t>(row) * width * 4, static_cast<size_t>(width) * 4);
    return;
  }
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // Three-byte pixels are widened one at a time, since source and destination steps differ;
      // the missing alpha becomes 255.
      const std::uint8_t* s = src + (static_cast<size_t>(row) * width + col) * bpp;
      std::uint8_t* d = dst.data() + (static_cast<size_t>(y + row) * dstWidth + (x + col)) * 4;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = bpp == 4 ? s[3] : 255;
    }
  }
}
}  // namespace

VisTextureObject_cl* VisTextureManager_cl::CreateEmpty2DTextureObject(const char* name, int width, int height,
                                                                      int /*flags*/) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  // Asking Recording first avoids building the text when no journal is being kept.
  if (render_journal::Recording())
    render_journal::Record(std::string("tex-create ") + (name ? name : "") + " " + std::to_string(width) + " " +
                           std::to_string(height));
  // No reference is added here, and the texture stays out of the cache, so Load2DTexture will not
  // find it by this name.
  return new VisTextureObject_cl(name ? name : "", width, height, std::move(rgba));
}

void VisTextureManager_cl::SetTextureClamping(VisTextureObject_cl* texture, bool clampU, bool clampV) {
  if (!texture) return;
  texture->m_bClampU = clampU;
  texture->m_bClampV = clampV;
}

// Fills the target fields and leaves the source ones alone. The caller still has to set the pixels
// and the bit count: the default count of 0 makes UpdateColorMap refuse the upload.
bool VisTextureManager_cl::GetInfoFromTextureObject(VisTextureObject_cl* texture, VisTextureUpload_t& info) {
  if (!texture) return false;
  info.m_pTexture = texture;
  info.m_iWidth = texture->GetTextureWidth();
  info.m_iHeight = texture->GetTextureHeight();
  return true;
}

bool VisTextureManager_cl::UpdateColorMap(const VisTextureUpload_t& info) {
  VisTextureObject_cl* t = info.m_pTexture;
  int bpp = BytesPerPixel(info.m_iSourceFormat);
  // The null test on the texture must come before its size is read. The sizes must match exactly
  // because the copy uses the texture's own width as the source's row length.
  if (!t || !info.m_pSource || bpp == 0 || info.m_iBitsPerPixel != bpp * 8 || info.m_iWidth != t->m_iWidth ||
      info.m_iHeight != t->m_iHeight)
    return false;
  CopyRows(t->m_Pixels, t->m_iWidth, 0, 0, t->m_iWidth, t->m_iHeight, bpp,
           static_cast<const std::uint8_t*>(info.m_pSource));
  ++t->m_iUploads;
  t->m_bDiscarded = false;
  if (render_journal::Recording())
    render_journal::Record("tex-update " + std::string(t->GetFilename()) + " " + std::to_string(t->m_iWidth) + " " +
                           std::to_string(t->m_iHeight));
  return true;
}

bool VisTextureManager_cl::UploadTexture2DSub(VisTextureObject_cl* texture, int x, int y, int width, int height,
                                              int sourceFormat, const void* source) {
  int bpp = BytesPerPixel(sourceFormat);
  // Once x is known not to be negative, the subtraction cannot overflow, whereas x + width could.
  // An x beyond the right edge gives a negative remainder, which a positive width exceeds.
  if (!texture || !source || bpp == 0 || x < 0 || y < 0 || width <= 0 || height <= 0 || width > texture->m_iWidth - x ||
      height > texture->m_iHeight - y)
    return false;
  CopyRows(texture->m_Pixels, texture->m_iWidth, x, y, width, height, bpp, static_cast<const std::uint8_t*>(source));
  ++texture->m_iUploads;
  texture->m_bDiscarded = false;
  if (render_journal::Recording())
    render_journal::Record("tex-sub " + std::string(texture->GetFilename()) + " " + std::to_string(x) + " " +
                           std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height));
  return true;
}

void VisTextureManager_cl::DiscardTexture(VisTextureObject_cl* texture) {
  if (!texture) return;
  // Just the mark and the counter change, and the pixels remain readable. The next successful full
  // or partial upload clears the mark, while the counter keeps its total.
  texture->m_bDiscarded = true;
  ++texture->m_iDiscards;
  if (render_journal::Recording()) render_journal::Record("tex-discard " + std::string(texture->GetFilename()));
}
