/*
 * Creates textures whose pixels can be rewritten later, writes packed three-byte rectangles into
 * them and notes their discard. The pixels stay in the texture object, so an upload changes what
 * later readers of GetPixels see. Journal entries are made after the argument checks pass, so a
 * refused call leaves no trace there.
 */
#include "platform/engine/texture_sub_upload.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/render_journal.h"

namespace texture_sub_upload {
namespace {
constexpr int kMaxSide = 16384;
}

VisTextureObject_cl* CreateEmpty2DTextureObject(const char* name, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * height * 4, 0);
  // Alpha is byte 3 of each pixel, so bytes 3, 7, 11 and so on turn the zeroed buffer into opaque
  // black.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  auto* texture = new VisTextureObject_cl(name ? name : "", width, height, std::move(rgba));
  // This reference belongs to the caller, who must release it; the texture is not put in the
  // manager's cache.
  texture->AddRef();
  render_journal::Record("tex-create " + std::string(name ? name : "") + " " + std::to_string(width) + " " +
                         std::to_string(height));
  return texture;
}

bool UploadTexture2DSub(VisTextureObject_cl* texture, const void* source, int x, int y, int width, int height,
                        int format) {
  if (!texture || !source || format != V_TEXFORMAT_RGB8) return false;
  const int tw = texture->GetTextureWidth();
  const int th = texture->GetTextureHeight();
  // Comparing with tw - x instead of adding x + width keeps huge arguments from overflowing. With
  // tw 8 and x 6, a width of 2 passes and 3 is refused.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || width > tw - x || height > th - y) return false;
  // The texture keeps its pixels for the renderers to read; this is the one
  // place that rewrites them after creation.
  auto& pixels = const_cast<std::vector<std::uint8_t>&>(texture->GetPixels());
  const auto* src = static_cast<const std::uint8_t*>(source);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // Source rows follow one another without padding, so in a rectangle 4 wide row 1 starts at
      // byte 12.
      const std::uint8_t* s = src + (static_cast<size_t>(row) * width + col) * 3;
      std::uint8_t* d = pixels.data() + (static_cast<size_t>(y + row) * tw + (x + col)) * 4;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = 255;
    }
  }
  render_journal::Record("tex-sub " + std::string(texture->GetFilename()) + " " + std::to_string(x) + " " +
                         std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height));
  return true;
}

void DiscardTexture(VisTextureObject_cl* texture) {
  if (!texture) return;
  render_journal::Record("tex-discard " + std::string(texture->GetFilename()));
}
}  // namespace texture_sub_upload
