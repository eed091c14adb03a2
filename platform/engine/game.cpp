#include "platform/engine/game.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>

#include <stb/stb_image_write.h>

#include "platform/base/file_write.h"
#include "platform/base/load_phases.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/vision.h"

namespace {
struct ClassEntry {
  VisEntityFactory factory;
  int id = -1;
  std::string name;  // as registered
};
// Class names are matched without regard to ASCII case. Looked up for
// every entity made and every placed object read, so by a hash of the
// lowered name rather than a walk of case-blind compares.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct ClassRegistry {
  std::unordered_map<std::string, ClassEntry, TextHash, std::equal_to<>> byName;  // by lowered name
  std::vector<std::string> names;                                                 // by id
  ClassRegistry() {
    byName["visbaseentity_cl"] = ClassEntry{[] { return new VisBaseEntity_cl(); }, 0, "VisBaseEntity_cl"};
    names.emplace_back("VisBaseEntity_cl");
  }
  // The entry for that name in any case, or null.
  ClassEntry* Find(const char* className) {
    char buffer[64];
    const size_t n = std::strlen(className);
    if (n < sizeof buffer) {
      for (size_t i = 0; i < n; ++i) buffer[i] = Lower(className[i]);
      auto it = byName.find(std::string_view(buffer, n));
      return it == byName.end() ? nullptr : &it->second;
    }
    auto it = byName.find(Lowered(className));
    return it == byName.end() ? nullptr : &it->second;
  }
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
  static std::string Lowered(const char* name) {
    std::string out(name);
    for (char& c : out) c = Lower(c);
    return out;
  }
};
ClassRegistry& Registry() {
  static ClassRegistry registry;
  return registry;
}

bool EndsWithCaseBlind(const std::string& s, const char* suffix) {
  size_t n = std::strlen(suffix);
  return s.size() >= n && ::strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "%08X", v);
  return buf;
}
std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(v));
  return buf;
}
}  // namespace

VisGame_cl::~VisGame_cl() {
  // At the end of the program other engine objects may already be gone, so
  // no DeInit function runs here; the game calls RemoveAllEntities while
  // the engine still stands.
  for (auto* e : m_Entities) e->ModSysNotifyChildrenDestroyed();
  for (auto* e : m_Entities) delete e;
  delete m_pContainer;
  m_Entities.clear();
}

void VisGame_cl::RegisterEntityClass(const char* className, VisEntityFactory factory) {
  if (!className || !*className) return;
  auto& reg = Registry();
  if (ClassEntry* entry = reg.Find(className)) {
    entry->factory = std::move(factory);
    return;
  }
  const int id = static_cast<int>(reg.names.size());
  reg.byName[ClassRegistry::Lowered(className)] = ClassEntry{std::move(factory), id, className};
  reg.names.emplace_back(className);
}

int VisGame_cl::GetClassID(const char* className) {
  if (!className) return -1;
  const ClassEntry* entry = Registry().Find(className);
  return entry ? entry->id : -1;
}

const char* VisGame_cl::GetClassNameFromID(int id) {
  auto& reg = Registry();
  if (id < 0 || id >= static_cast<int>(reg.names.size())) return nullptr;
  return reg.names[static_cast<size_t>(id)].c_str();
}

VisBaseEntity_cl* VisGame_cl::CreateEntity(const char* className, const VisVector_cl& position,
                                           VisBaseEntity_cl* parent, const char* modelFile, const char* params) {
  if (!className) return nullptr;
  const ClassEntry* entry = Registry().Find(className);
  if (!entry || !entry->factory) return nullptr;
  const load_phases::Timer timer(load_phases::Phase::Entities);
  VisBaseEntity_cl* entity = entry->factory();
  if (!entity) return nullptr;
  entity->m_TypeName = entry->name;
  entity->m_iClassID = entry->id;
  entity->m_iNumber = m_iNextNumber++;
  entity->m_pGame = this;
  entity->SetPosition(position);
  if (modelFile && *modelFile) entity->SetModel(modelFile);
  entity->m_pParentEntity = parent;
  entity->m_Params = params ? params : "";
  m_Entities.push_back(entity);
  entity->InitFunction();
  entity->m_bInitDone = true;
  return entity;
}

VisBaseEntity_cl* VisGame_cl::GetEntityByNumber(int number) const {
  size_t hint = 0;
  return FindEntityByNumber(number, hint);
}

VisBaseEntity_cl* VisGame_cl::FindEntityByNumber(int number, size_t& hint) const {
  // Numbers only grow and the table keeps creation order (removal is a
  // stable partition), so the table is sorted by number. A walk in number
  // order finds each entity at the hint or just after it; anything else
  // (a table changed under the walk, a lone lookup) bisects.
  VisBaseEntity_cl* found = nullptr;
  if (hint < m_Entities.size() && m_Entities[hint]->m_iNumber == number) {
    found = m_Entities[hint];
  } else if (hint + 1 < m_Entities.size() && m_Entities[hint + 1]->m_iNumber == number) {
    found = m_Entities[++hint];
  } else {
    auto it = std::lower_bound(m_Entities.begin(), m_Entities.end(), number,
                               [](const VisBaseEntity_cl* e, int n) { return e->m_iNumber < n; });
    if (it == m_Entities.end() || (*it)->m_iNumber != number) return nullptr;
    hint = static_cast<size_t>(it - m_Entities.begin());
    found = *it;
  }
  return found->IsRemoved() ? nullptr : found;
}

VisBaseEntity_cl* VisGame_cl::SearchEntity(const char* key) const {
  if (!key) return nullptr;
  for (auto* e : m_Entities)
    if (!e->IsRemoved() && std::strcmp(e->GetEntityKey(), key) == 0) return e;
  return nullptr;
}

void VisGame_cl::RemoveAllEntities() {
  // DeInit functions may create entities: repeat until the table stays empty.
  while (!m_Entities.empty()) {
    for (auto* e : m_Entities) e->Remove();
    FreeRemovedEntities();
  }
}

int VisGame_cl::FreeRemovedEntities() {
  int freed = 0;
  // A DeInit function may remove further entities; they go in the same call.
  while (true) {
    auto split = std::stable_partition(m_Entities.begin(), m_Entities.end(),
                                       [](const VisBaseEntity_cl* e) { return !e->IsRemoved(); });
    std::vector<VisBaseEntity_cl*> dead(split, m_Entities.end());
    m_Entities.erase(split, m_Entities.end());
    if (dead.empty()) break;
    for (size_t i = 0; i < dead.size(); ++i) {
      VisBaseEntity_cl* entity = dead[i];
      entity->ModSysNotifyChildrenDestroyed();
      for (auto* other : m_Entities)
        if (other->m_pParentEntity == entity) other->m_pParentEntity = nullptr;
      for (size_t j = i + 1; j < dead.size(); ++j)
        if (dead[j]->m_pParentEntity == entity) dead[j]->m_pParentEntity = nullptr;
      if (entity->m_bInitDone) entity->DeInitFunction();
      Vision::Shaders.ForgetEntity(entity->m_iNumber);
      delete entity;
      ++freed;
    }
  }
  return freed;
}

void VisGame_cl::RunThinkFunctions() {
  // By number, not by pointer: an entity freed by another's function in
  // the same pass is not called.
  std::vector<int> numbers;
  numbers.reserve(m_Entities.size());
  for (auto* e : m_Entities) numbers.push_back(e->m_iNumber);
  size_t hint = 0;
  for (int n : numbers)
    if (VisBaseEntity_cl* e = FindEntityByNumber(n, hint); e && e->GetPreThinkFunctionStatus()) e->PreThinkFunction();
  hint = 0;
  for (int n : numbers)
    if (VisBaseEntity_cl* e = FindEntityByNumber(n, hint); e && e->GetThinkFunctionStatus()) e->ThinkFunction();
}

bool VisGame_cl::SendMsg(VisBaseEntity_cl* entity, int id, intptr_t a, intptr_t b) {
  if (!entity || entity->IsRemoved()) return false;
  entity->MessageFunction(id, a, b);
  return true;
}

VisBaseEntity_cl* VisGame_cl::GetContainerEntity() {
  if (!m_pContainer) {
    m_pContainer = new VisBaseEntity_cl();
    m_pContainer->m_pGame = this;
  }
  return m_pContainer;
}

VisModelInterface_cl* VisGame_cl::LoadModelFile(const char* fileName, int) {
  VisModelInterface_cl* model = Vision::ModelManager.LoadModel(fileName);
  if (model) {
    for (const auto& held : m_PreloadedModels)
      if (held.Get() == model) return model;
    m_PreloadedModels.emplace_back(model);
  }
  return model;
}

void VisGame_cl::SetViewCamera(const VisVector_cl& position, const VisMatrix3x3_cl& rotation, float fovDegrees,
                               float farClip) {
  m_vCameraPos = position;
  m_CameraRot = rotation;
  m_fCameraFov = fovDegrees;
  m_fCameraFar = farClip;
}

void VisGame_cl::UpdateVisibility() {
  const VisVector_cl forward(m_CameraRot(0, 0), m_CameraRot(1, 0), m_CameraRot(2, 0));
  const float halfAngle = m_fCameraFov * 0.5f * 3.14159265f / 180.0f;
  for (auto* e : m_Entities) {
    VisBoundingBox_cl box;
    e->GetCurrentVisBoundingBox(box);
    const VisVector_cl centre = (box.m_vMin + box.m_vMax) * 0.5f;
    const float radius = (box.m_vMax - box.m_vMin).GetLength() * 0.5f;
    const VisVector_cl d = centre - m_vCameraPos;
    const float dist = d.GetLength();
    bool visible = e->GetVisibleBitmask() != 0 && !e->IsRemoved() && dist - radius <= m_fCameraFar;
    if (visible && dist > radius) {
      // The sphere around the box reaches into the cone when its angle to
      // the view axis is within half the field plus the sphere's own angle.
      float cosAngle = forward.Dot(d) / dist;
      cosAngle = std::fmax(-1.0f, std::fmin(1.0f, cosAngle));
      const float angle = std::acos(cosAngle);
      visible = angle <= halfAngle + std::asin(std::fmin(1.0f, radius / dist));
    }
    e->SetWasVisibleLastFrame(visible);
  }
}

bool VisGame_cl::Project2D(const VisVector_cl& world, float& x, float& y) const {
  const VisVector_cl d = world - m_vCameraPos;
  const VisVector_cl fwd(m_CameraRot(0, 0), m_CameraRot(1, 0), m_CameraRot(2, 0));
  const VisVector_cl left(m_CameraRot(0, 1), m_CameraRot(1, 1), m_CameraRot(2, 1));
  const VisVector_cl up(m_CameraRot(0, 2), m_CameraRot(1, 2), m_CameraRot(2, 2));
  const float depth = d.Dot(fwd);
  if (depth <= 0.0f) return false;
  const float w = static_cast<float>(Vision::Video.GetScreenWidth());
  const float h = static_cast<float>(Vision::Video.GetScreenHeight());
  const float focal = (w * 0.5f) / std::tan(m_fCameraFov * 0.5f * 3.14159265f / 180.0f);
  x = w * 0.5f - d.Dot(left) / depth * focal;
  y = h * 0.5f - d.Dot(up) / depth * focal;
  return true;
}

void VisGame_cl::DrawSingleLine(const VisVector_cl& start, const VisVector_cl& end, uint32_t argb, float width) {
  if (render_journal::Recording())
    render_journal::Record("line3d " + Num(start.x) + " " + Num(start.y) + " " + Num(start.z) + " " + Num(end.x) + " " +
                           Num(end.y) + " " + Num(end.z) + " color=" + Hex(argb) + " width=" + Num(width));
  if (m_Lines.size() < kMaxPendingLines) m_Lines.push_back({start, end, argb, width, false});
}

void VisGame_cl::DrawSingleLine2D(float x1, float y1, float x2, float y2, uint32_t argb, float width) {
  if (render_journal::Recording())
    render_journal::Record("line2d " + Num(x1) + " " + Num(y1) + " " + Num(x2) + " " + Num(y2) + " color=" + Hex(argb) +
                           " width=" + Num(width));
  if (m_Lines.size() < kMaxPendingLines)
    m_Lines.push_back({VisVector_cl(x1, y1, 0), VisVector_cl(x2, y2, 0), argb, width, true});
}

bool VisGame_cl::WriteScreenToBuffer(int x, int y, int width, int height, uint8_t* buffer) {
  const int sw = Vision::Video.GetScreenWidth();
  const int sh = Vision::Video.GetScreenHeight();
  if (!buffer || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > sw || y + height > sh) return false;
  if (Vision::Video.ReadScreen(x, y, width, height, buffer)) return true;
  // Without a renderer that draws pixels the frame is the cleared background.
  std::memset(buffer, 0, static_cast<size_t>(width) * height * 3);
  return true;
}

bool VisGame_cl::SaveScreenShot(const char* fileName, bool /*withAlpha*/, bool /*flip*/) {
  const int w = Vision::Video.GetScreenWidth();
  const int h = Vision::Video.GetScreenHeight();
  if (!fileName || !*fileName || w <= 0 || h <= 0) return false;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
  if (!WriteScreenToBuffer(0, 0, w, h, pixels.data())) return false;
  const std::string name = fileName;
  // Encoded in memory first: the writer's own file output opens by name and
  // would follow a link there, even one that leads nowhere.
  std::string bytes;
  auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  const bool encoded = EndsWithCaseBlind(name, ".jpg") || EndsWithCaseBlind(name, ".jpeg")
                           ? stbi_write_jpg_to_func(append, &bytes, w, h, 3, pixels.data(), 90) != 0
                           : stbi_write_bmp_to_func(append, &bytes, w, h, 3, pixels.data()) != 0;
  if (!encoded) return false;
  // A shot is a new file under its fresh name: whatever holds that name
  // already (an earlier shot, a pipe, a link, even one to nothing) is left
  // as it is and the shot is not taken. It is made whole beside the name
  // and only then given it, so whoever watches the folder never finds half
  // a picture.
  const auto refused = [&name](const std::string& why) {
    Vision::Error.Log(("Screenshot \"" + name + "\" is not written: " + why).c_str());
    return false;
  };
  file_write::Options options;
  options.flush = false;  // a picture, not the user's settings
  options.mode = 0666;
  file_write::WholeFile file;
  if (!file.Begin(name.c_str(), options) || !file.Write(bytes.data(), bytes.size()) || !file.Seal())
    return refused(std::strerror(file.Error() ? file.Error() : EIO));
  const std::string temp = file.Temp();
  const aside_name::Placing placed = file_write::MoveToFreeName(temp.c_str(), name.c_str());
  const int error = errno;
  if (placed == aside_name::Placing::kPlaced) return true;
  ::unlink(temp.c_str());
  return refused(placed == aside_name::Placing::kTaken ? std::string("the name is taken") : std::strerror(error));
}
