#pragma once
// 2-D textures: decoded once (png, bmp, tga, jpg), shared by name, with
// their size and RGBA pixels kept so the headless backend and the tests can
// look at them and a real renderer can upload them.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/resource.h"

class VisTextureObject_cl : public VisResource_cl {
 public:
  VisTextureObject_cl(std::string name, int width, int height, std::vector<std::uint8_t> rgba);

  int GetTextureWidth() const { return m_iWidth; }
  int GetTextureHeight() const { return m_iHeight; }
  // width * height * 4 bytes, rows top to bottom.
  const std::vector<std::uint8_t>& GetPixels() const { return m_Pixels; }

  // Called as each texture goes, so a renderer can free its copy; one hook,
  // none when nobody keeps copies.
  using ReleaseHook = void (*)(const VisTextureObject_cl* texture);
  static void SetReleaseHook(ReleaseHook hook);

 protected:
  ~VisTextureObject_cl() override;

 private:
  friend class VisTextureManager_cl;
  int m_iWidth;
  int m_iHeight;
  std::vector<std::uint8_t> m_Pixels;
  bool m_bCached = false;
};

class VisTextureManager_cl {
 public:
  ~VisTextureManager_cl();

  // The texture of a file, found through Vision::File; none when the file is
  // missing or cannot be decoded. The same name (without regard to case and
  // separator) gives the same object while it lives. The manager keeps one
  // reference of its own until PurgeUnusedTextures.
  VisTextureObject_cl* Load2DTexture(const char* name, int flags = 0);
  // A texture from raw pixels (3 or 4 bytes each), not shared by name.
  VisTextureObject_cl* Create2DTextureFromPixels(const char* name, int width, int height,
                                                 const std::uint8_t* pixels, int bytesPerPixel);
  // Drops the cached textures that nobody else holds.
  void PurgeUnusedTextures();
  int GetCachedCount() const { return static_cast<int>(m_Cache.size()); }

 private:
  friend class VisTextureObject_cl;
  void Forget(VisTextureObject_cl* texture);
  std::unordered_map<std::string, VisTextureObject_cl*> m_Cache;
};

namespace Vision {
extern VisTextureManager_cl TextureManager;
}  // namespace Vision
