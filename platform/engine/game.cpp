#include "platform/engine/game.h"

#include <strings.h>

#include <cstring>
#include <map>

#include <stb/stb_image_write.h>

#include "platform/engine/vision.h"

namespace {
struct CaseBlindLess {
  bool operator()(const std::string& a, const std::string& b) const { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }
};
std::map<std::string, VisEntityFactory, CaseBlindLess>& Registry() {
  static std::map<std::string, VisEntityFactory, CaseBlindLess> registry;
  return registry;
}

bool EndsWithCaseBlind(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}
}  // namespace

VisGame_cl::~VisGame_cl() { RemoveAllEntities(); }

void VisGame_cl::RegisterEntityClass(const char* className, VisEntityFactory factory) {
  if (className) Registry()[className] = std::move(factory);
}

VisBaseEntity_cl* VisGame_cl::CreateEntity(const char* className, const VisVector_cl& position, VisBaseEntity_cl*,
                                           const char*, const char*) {
  if (!className) return nullptr;
  auto it = Registry().find(className);
  if (it == Registry().end() || !it->second) return nullptr;
  VisBaseEntity_cl* entity = it->second();
  if (!entity) return nullptr;
  entity->m_TypeName = it->first;
  entity->SetPosition(position);
  m_Entities.push_back(entity);
  return entity;
}

void VisGame_cl::RemoveAllEntities() {
  for (auto* e : m_Entities) delete e;
  m_Entities.clear();
}

bool VisGame_cl::WriteScreenToBuffer(int x, int y, int width, int height, uint8_t* buffer) {
  const int sw = Vision::Video.GetScreenWidth();
  const int sh = Vision::Video.GetScreenHeight();
  if (!buffer || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > sw || y + height > sh) return false;
  // The renderer draws nothing into pixels yet: the frame is the cleared
  // background.
  std::memset(buffer, 0, static_cast<size_t>(width) * height * 3);
  return true;
}

bool VisGame_cl::SaveScreenShot(const char* fileName, bool /*withAlpha*/, bool /*flip*/) {
  const int w = Vision::Video.GetScreenWidth();
  const int h = Vision::Video.GetScreenHeight();
  if (!fileName || !*fileName || w <= 0 || h <= 0) return false;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
  if (!WriteScreenToBuffer(0, 0, w, h, pixels.data())) return false;
  std::string name = fileName;
  if (EndsWithCaseBlind(name, ".jpg") || EndsWithCaseBlind(name, ".jpeg"))
    return stbi_write_jpg(name.c_str(), w, h, 3, pixels.data(), 90) != 0;
  return stbi_write_bmp(name.c_str(), w, h, 3, pixels.data()) != 0;
}
