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

  // What the texture uploads of the render layer did to it (texture_upload.cpp).
  bool IsClampedU() const { return m_bClampU; }
  bool IsClampedV() const { return m_bClampV; }
  // Full and partial uploads since creation.
  int GetUploadCount() const { return m_iUploads; }
  // True after DiscardTexture until the next upload.
  bool IsDiscarded() const { return m_bDiscarded; }
  int GetDiscardCount() const { return m_iDiscards; }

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
  bool m_bClampU = false, m_bClampV = false, m_bDiscarded = false;
  int m_iUploads = 0, m_iDiscards = 0;
};

// Source pixel formats of uploads.
constexpr int V_TEXFORMAT_RGB = 0x1907;   // 3 bytes per pixel
constexpr int V_TEXFORMAT_RGBA = 0x1908;  // 4 bytes per pixel
// Sized formats a texture function declares for its buffer.
constexpr int V_TEXFORMAT_RGB8 = 0x8051;   // 3 bytes per pixel
constexpr int V_TEXFORMAT_RGBA8 = 0x8058;  // 4 bytes per pixel

// An off-screen render target's configuration: twenty words as the engine
// takes them. Word 1 and 2 are width and height, word 3 the colour bits.
struct VisPBufferConfig_t {
  int m_Words[20] = {};
  int GetWidth() const { return m_Words[1]; }
  int GetHeight() const { return m_Words[2]; }
};

// A whole-texture upload: the target's size, the source's bits per pixel,
// pixels and format. GetInfoFromTextureObject fills the target part.
struct VisTextureUpload_t {
  VisTextureObject_cl* m_pTexture = nullptr;
  int m_iWidth = 0, m_iHeight = 0;
  int m_iBitsPerPixel = 0;
  const void* m_pSource = nullptr;
  int m_iSourceFormat = V_TEXFORMAT_RGBA;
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

  // Texture uploads (texture_upload.cpp); each is recorded in the render
  // journal as "tex-<call> <name> ...".
  // An empty (all zero) texture, not shared by name; none for a size
  // outside 1..16384.
  VisTextureObject_cl* CreateEmpty2DTextureObject(const char* name, int width, int height, int flags = 0);
  void SetTextureClamping(VisTextureObject_cl* texture, bool clampU, bool clampV);
  bool GetInfoFromTextureObject(VisTextureObject_cl* texture, VisTextureUpload_t& info);
  // Replaces the texture's pixels with the source; false (texture
  // unchanged) without a texture or source, for a size that differs from
  // the texture's, or a format and bit count that do not match (0x1908 with
  // 32 bits, 0x1907 with 24).
  bool UpdateColorMap(const VisTextureUpload_t& info);
  // Writes a rectangle of rows of the source format into the texture;
  // false when it leaves the texture or the format is unknown.
  bool UploadTexture2DSub(VisTextureObject_cl* texture, int x, int y, int width, int height, int sourceFormat,
                          const void* source);
  // Gives up the texture's uploaded copy; its pixels stay.
  void DiscardTexture(VisTextureObject_cl* texture);
  int GetCachedCount() const { return static_cast<int>(m_Cache.size()); }

  // Render targets (render_loop.cpp). A pbuffer texture of the
  // configuration's size, not shared by name: "tex-pbuffer <name> <w> <h>";
  // none for a size outside 1..16384 or when a test made it fail.
  VisTextureObject_cl* CreatePBuffer(const char* name, const VisPBufferConfig_t& config, int flags = 0);
  // A texture whose pixels come from the texture function of that name:
  // "tex-function <function> <name> <w> <h> <bits>". None for an unknown
  // function, a size outside 1..16384, bits other than 24 or 32, no buffer,
  // or a declared format that does not match the bits.
  VisTextureObject_cl* CreateTextureFromFunction(const char* name, const char* function, int width, int height,
                                                 int bitsPerPixel);

 private:
  friend class VisTextureObject_cl;
  void Forget(VisTextureObject_cl* texture);
  std::unordered_map<std::string, VisTextureObject_cl*> m_Cache;
};

namespace Vision {
extern VisTextureManager_cl TextureManager;
}  // namespace Vision
