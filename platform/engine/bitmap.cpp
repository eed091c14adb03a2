/*
 * Decodes an image file once into RGBA bytes and answers texel queries from that memory. A failed
 * lookup of the file or a failed decode returns before any object is created.
 */
#include "platform/engine/bitmap.h"

#include "platform/engine/image.h"
#include "platform/engine/vision.h"

VisBitmap_cl::VisBitmap_cl(const char* name, int w, int h, std::vector<std::uint8_t> rgba)
    : VisResource_cl(name), m_iWidth(w), m_iHeight(h), m_Pixels(std::move(rgba)) {}

VisBitmap_cl* VisBitmap_cl::LoadBitmap(const char* name) {
  if (!name || !*name) return nullptr;
  std::string path = Vision::File.FindExisting(name);
  if (path.empty()) return nullptr;
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels;
  if (!LoadRgbaFile(path, &w, &h, &pixels)) return nullptr;
  auto* bmp = new VisBitmap_cl(name, w, h, std::move(pixels));
  bmp->AddRef();
  return bmp;
}

bool VisBitmap_cl::LookupTexelColor(VColorRef& out, int x, int y) const {
  if (x < 0 || y < 0 || x >= m_iWidth || y >= m_iHeight) {
    out = VColorRef(0, 0, 0, 0);
    return false;
  }
  // Texels lie row by row, four bytes each: in an image 10 wide, (3, 2) starts at byte (2 * 10 +
  // 3) * 4 = 92. The cast keeps the product from overflowing int.
  const std::uint8_t* p = &m_Pixels[(static_cast<size_t>(y) * m_iWidth + x) * 4];
  out = VColorRef(p[0], p[1], p[2], p[3]);
  return true;
}
