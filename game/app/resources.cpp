/*
 * Finds the file behind an extension-less name by asking the file plug-in for one candidate after
 * another, and makes textures and screen masks through the engine. Textures and sounds share the
 * search but keep separate rings, so looking up sounds never overwrites a texture name still in
 * use. Loading a texture does not run that search itself.
 */
#include "game/app/resources.h"

#include <cstdio>
#include <cstring>

#include "game/app/app_globals.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"
#include "plugins/api/file_interface.h"

namespace {
constexpr size_t kNameSize = 260;

template <int N>
struct NameRing {
  char buffers[N][kNameSize] = {};
  int index = 0;
  char* Next() {
    index = (index + 1) % N;
    return buffers[index];
  }
};

NameRing<16> g_textureNames;
NameRing<8> g_soundNames;

// The list's order is the priority: with rock.png and rock.tga both present, "rock" gives
// rock.png. The candidate is built in a local buffer and takes a ring slot only on a hit, so
// misses push out no earlier result and the name passed in may itself lie in the ring.
template <int N>
const char* Resolve(const char* name, const char* const* extensions, NameRing<N>& ring) {
  if (!name) return name;
  cFileInterface* files = g_App.m_pFileInterface;
  if (!files) return name;
  for (const char* const* ext = extensions; *ext; ++ext) {
    char candidate[kNameSize];
    int n = std::snprintf(candidate, sizeof candidate, "%s.%s", name, *ext);
    if (n < 0 || static_cast<size_t>(n) >= sizeof candidate) return name;  // does not fit: nothing to find
    if (files->FileExists(candidate)) {
      char* out = ring.Next();
      std::memcpy(out, candidate, static_cast<size_t>(n) + 1);
      return out;
    }
  }
  return name;
}
}  // namespace

const char* ResolveTextureFile(const char* name) {
  static const char* const kExtensions[] = {"dds", "tex", "png", "tga", "jpg", "jpeg", "bmp", nullptr};
  return Resolve(name, kExtensions, g_textureNames);
}

const char* ResolveSoundFile(const char* name) {
  static const char* const kExtensions[] = {"wav", "mp3", nullptr};
  return Resolve(name, kExtensions, g_soundNames);
}

VisTextureObject_cl* LoadTexture2D(const char* name) { return Vision::TextureManager.Load2DTexture(name, 0x720); }

VisScreenMask_cl* CreateScreenMask(const char* textureName, int width, int height) {
  VisTextureObject_cl* texture = LoadTexture2D(textureName);
  if (!texture) return nullptr;
  auto* mask = new VisScreenMask_cl(texture);
  mask->SetTransparency(VIS_TRANSP_ALPHA);
  mask->SetAlphaValue(1.0f);
  mask->SetUseTexelShift(false);
  mask->SetWrapping(false, false);
  mask->SetFiltering(false);
  mask->SetDepthWrite(false);
  mask->SetPos(0, 0);
  // A width or height below 1 skips both calls and leaves the range and size the mask was
  // constructed with. Otherwise the two match, so the texture is shown unscaled.
  if (width >= 1 && height >= 1) {
    mask->SetTextureRange(0, 0, static_cast<float>(width), static_cast<float>(height));
    mask->SetTargetSize(static_cast<float>(width), static_cast<float>(height));
  }
  return mask;
}
