#pragma once
// A decoded image kept in memory for texel look-ups (hit masks and the like),
// not for drawing.
#include <cstdint>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/resource.h"

class VisBitmap_cl : public VisResource_cl {
 public:
  // A new bitmap holding one reference (give it back with Release), or none
  // when the file is missing or cannot be decoded. Found through Vision::File.
  static VisBitmap_cl* LoadBitmap(const char* name);

  int GetWidth() const { return m_iWidth; }
  int GetHeight() const { return m_iHeight; }
  // The texel at (x, y); outside the image the answer is transparent black
  // and the result false.
  bool LookupTexelColor(VColorRef& out, int x, int y) const;

 protected:
  ~VisBitmap_cl() override = default;

 private:
  VisBitmap_cl(const char* name, int w, int h, std::vector<std::uint8_t> rgba);
  int m_iWidth;
  int m_iHeight;
  std::vector<std::uint8_t> m_Pixels;
};
