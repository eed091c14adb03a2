/*
 * Keeps a registry of the live screen masks and hands them out in creation or draw order.
 * Constructors register the mask before giving it a texture, and the destructor takes it out
 * again. Setting a texture also resets the mask's size and texture range, so custom values must be
 * set afterwards.
 */
#include "platform/engine/screen_mask.h"

#include <algorithm>

namespace {
std::vector<VisScreenMask_cl*>& Registry() {
  // Built on first use, so a mask created during static initialisation finds the list ready.
  static std::vector<VisScreenMask_cl*> masks;
  return masks;
}
std::uint64_t g_NextSerial = 1;
}  // namespace

VisScreenMask_cl::VisScreenMask_cl() { Register(); }

VisScreenMask_cl::VisScreenMask_cl(const char* textureFile) {
  Register();
  SetTextureObject(Vision::TextureManager.Load2DTexture(textureFile));
}

VisScreenMask_cl::VisScreenMask_cl(VisTextureObject_cl* texture) {
  Register();
  SetTextureObject(texture);
}

VisScreenMask_cl::VisScreenMask_cl(const std::uint8_t* pixels, int width, int height, int bytesPerPixel) {
  Register();
  SetTextureObject(Vision::TextureManager.Create2DTextureFromPixels("<raw>", width, height, pixels, bytesPerPixel));
}

VisScreenMask_cl::~VisScreenMask_cl() {
  auto& masks = Registry();
  // Erasing needs a hit from find, so a constructor must call Register exactly once.
  masks.erase(std::find(masks.begin(), masks.end(), this));
}

void VisScreenMask_cl::Register() {
  m_iSerial = g_NextSerial++;
  Registry().push_back(this);
}

void VisScreenMask_cl::SetTextureObject(VisTextureObject_cl* texture) {
  m_Texture.Reset(texture);
  ResetToTexture();
}

void VisScreenMask_cl::ResetToTexture() {
  float w = m_Texture ? static_cast<float>(m_Texture->GetTextureWidth()) : 0.0f;
  float h = m_Texture ? static_cast<float>(m_Texture->GetTextureHeight()) : 0.0f;
  m_fTargetW = w;
  m_fTargetH = h;
  SetTextureRange(0, 0, w, h);
}

void VisScreenMask_cl::SetFrames(const VisMaskFrame_t* frames, int count) {
  // Set even for an empty list: a mask with zero frames differs from one after ClearFrames.
  m_bHasFrames = true;
  if (!frames || count <= 0) {
    m_Frames.clear();
    return;
  }
  m_Frames.assign(frames, frames + count);
}

void VisScreenMask_cl::ClearFrames() {
  m_bHasFrames = false;
  m_Frames.clear();
}

const std::vector<VisScreenMask_cl*>& VisScreenMask_cl::GetAll() { return Registry(); }

std::vector<VisScreenMask_cl*> VisScreenMask_cl::GetAllInDrawOrder() {
  std::vector<VisScreenMask_cl*> out = Registry();
  std::stable_sort(out.begin(), out.end(), [](const VisScreenMask_cl* a, const VisScreenMask_cl* b) {
    // Higher order comes first, ties go to the older mask: orders 5, 10, 5 created in that
    // sequence give second, first, third.
    if (a->m_iOrder != b->m_iOrder) return a->m_iOrder > b->m_iOrder;
    return a->m_iSerial < b->m_iSerial;
  });
  return out;
}

int VisScreenMask_cl::GetCount() { return static_cast<int>(Registry().size()); }
