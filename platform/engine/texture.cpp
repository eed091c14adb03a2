#include "platform/engine/texture.h"

#include <cctype>
#include <filesystem>
#include <cstdint>
#include <mutex>
#include <system_error>

#include "platform/base/case_fold.h"
#include "platform/base/load_phases.h"
#include "platform/base/path_text.h"
#include "platform/engine/image.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vision.h"

namespace Vision {
VisTextureManager_cl TextureManager;
}  // namespace Vision

namespace {
std::string CacheKey(const char* name) { return case_fold::AsciiLower(path_text::ToSlashes(name)); }

// Pictures that are there but do not decode, by cache key, each with the
// file as it was refused (its path, size and time). A font's picture is
// asked for by every text drawn with it: a refused one is answered at once
// from here, and named in the engine's log once, until the file changes.
struct Refusal {
  std::string path;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time;
};
std::mutex g_RefusedLock;
std::unordered_map<std::string, Refusal>& Refused() {
  static std::unordered_map<std::string, Refusal> refusals;
  return refusals;
}

// The file's size and time; false when it cannot be looked at.
bool Stamp(const std::string& path, std::uintmax_t* size, std::filesystem::file_time_type* time) {
  std::error_code error;
  *size = std::filesystem::file_size(path, error);
  if (error) return false;
  *time = std::filesystem::last_write_time(path, error);
  return !error;
}

// Whether the picture under that key was refused as the file still is.
bool StillRefused(const std::string& key) {
  Refusal was;
  {
    std::lock_guard<std::mutex> lock(g_RefusedLock);
    auto it = Refused().find(key);
    if (it == Refused().end()) return false;
    was = it->second;
  }
  std::uintmax_t size = 0;
  std::filesystem::file_time_type time;
  return Stamp(was.path, &size, &time) && size == was.size && time == was.time;
}
}  // namespace

VisTextureObject_cl::VisTextureObject_cl(std::string name, int width, int height, std::vector<std::uint8_t> rgba)
    : VisResource_cl(std::move(name)), m_iWidth(width), m_iHeight(height), m_Pixels(std::move(rgba)) {}

namespace {
VisTextureObject_cl::ReleaseHook g_releaseHook = nullptr;
}  // namespace

void VisTextureObject_cl::SetReleaseHook(ReleaseHook hook) { g_releaseHook = hook; }

VisTextureObject_cl::~VisTextureObject_cl() {
  if (g_releaseHook) g_releaseHook(this);
  if (m_bCached) Vision::TextureManager.Forget(this);
}

VisTextureManager_cl::~VisTextureManager_cl() {
  // Textures still held elsewhere outlive the cache; they just stop being shared.
  auto cache = std::move(m_Cache);
  m_Cache.clear();
  for (auto& [key, tex] : cache) {
    tex->m_bCached = false;
    tex->Release();
  }
}

VisTextureObject_cl* VisTextureManager_cl::Load2DTexture(const char* name, int /*flags*/) {
  if (!name || !*name) return nullptr;
  std::string key = CacheKey(name);
  auto it = m_Cache.find(key);
  if (it != m_Cache.end()) return it->second;
  if (StillRefused(key)) return nullptr;
  const load_phases::Timer timer(load_phases::Phase::Textures);

  std::string path = Vision::File.FindExisting(name);
  if (path.empty()) return nullptr;
  // Taken before the read, so a file replaced while it is read is tried
  // again next time.
  Refusal refusal{path, 0, {}};
  const bool stamped = Stamp(path, &refusal.size, &refusal.time);
  int w = 0, h = 0;
  std::vector<std::uint8_t> pixels;
  std::string why;
  if (!LoadRgbaFile(path, &w, &h, &pixels, &why)) {
    Vision::Error.Log(("Texture \"" + path + "\" is refused: " + why).c_str());
    if (stamped) {
      std::lock_guard<std::mutex> lock(g_RefusedLock);
      Refused()[key] = std::move(refusal);
    }
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(g_RefusedLock);
    Refused().erase(key);
  }

  auto* tex = new VisTextureObject_cl(name, w, h, std::move(pixels));
  tex->AddRef();  // the cache's own reference
  tex->m_bCached = true;
  m_Cache.emplace(std::move(key), tex);
  return tex;
}

VisTextureObject_cl* VisTextureManager_cl::Create2DTextureFromPixels(const char* name, int width, int height,
                                                                     const std::uint8_t* pixels, int bytesPerPixel) {
  if (width <= 0 || height <= 0 || !pixels || (bytesPerPixel != 3 && bytesPerPixel != 4)) return nullptr;
  std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    rgba[i * 4 + 0] = pixels[i * bytesPerPixel + 0];
    rgba[i * 4 + 1] = pixels[i * bytesPerPixel + 1];
    rgba[i * 4 + 2] = pixels[i * bytesPerPixel + 2];
    rgba[i * 4 + 3] = bytesPerPixel == 4 ? pixels[i * 4 + 3] : 255;
  }
  return new VisTextureObject_cl(name ? name : "", width, height, std::move(rgba));
}

void VisTextureManager_cl::PurgeUnusedTextures() {
  for (auto it = m_Cache.begin(); it != m_Cache.end();) {
    VisTextureObject_cl* tex = it->second;
    if (tex->GetRefCount() == 1) {
      tex->m_bCached = false;
      it = m_Cache.erase(it);
      tex->Release();
    } else {
      ++it;
    }
  }
}

void VisTextureManager_cl::Forget(VisTextureObject_cl* texture) {
  for (auto it = m_Cache.begin(); it != m_Cache.end(); ++it) {
    if (it->second == texture) {
      m_Cache.erase(it);
      return;
    }
  }
}
