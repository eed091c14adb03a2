#pragma once
// Calls that only change what is drawn: effects assigned to entities and
// 3-D texts. The headless renderer records each in the render journal (one
// line per call, the format given beside each function) and keeps the
// assignments so tests can look at them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/math.h"

class VisBaseEntity_cl;
// A compiled shader effect; opaque here.
class VisEffect_cl;

class VisShaders_cl {
 public:
  struct Assignment {
    std::string surface;  // empty: the whole model
    const VisEffect_cl* effect = nullptr;
  };
  // "fx-assign entity=<number> surface=<name or *> effect=<pointer or 0>".
  // Replaces an earlier effect on the same surface. 1 on success, 0 without
  // an entity or an effect.
  int AssignFXToEntity(VisBaseEntity_cl* entity, const char* surface, VisEffect_cl* effect);
  // "fx-remove entity=<number> surface=<name or *>"; no surface removes
  // every assignment of the entity. 1 when something was removed.
  int RemoveFXFromEntity(VisBaseEntity_cl* entity, const char* surface, int flags = 0);
  // The entity's assignments, by entity number.
  std::vector<Assignment> GetAssignedEffects(const VisBaseEntity_cl* entity) const;
  void ClearAssignments() { m_Assigned.clear(); }
  // Drops the assignments of an entity that is freed.
  void ForgetEntity(int entityNumber) { m_Assigned.erase(entityNumber); }

 private:
  std::map<int, std::vector<Assignment>> m_Assigned;
};

class VisMessage_cl {
 public:
  // "text3d <x> <y> <z> mode=<mode> <text>".
  void DrawMessage3D(const char* text, const VisVector_cl& position, int mode = 1);
};

namespace Vision {
extern VisShaders_cl Shaders;
extern VisMessage_cl Message;
}  // namespace Vision
