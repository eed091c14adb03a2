/*
 * Keeps effect assignments by entity number and two queues of pending texts, and writes a journal
 * line for such calls while recording is on. Assignments stay until they are removed, forgotten or
 * cleared, whereas texts gather until their queue is cleared. The journal is only a trace: the
 * stored state changes the same way with recording off.
 */
#include "platform/engine/render_calls.h"

#include <cstdio>

#include "platform/engine/entity.h"
#include "platform/engine/render_journal.h"

namespace Vision {
VisShaders_cl Shaders;
VisMessage_cl Message;
}  // namespace Vision

int VisShaders_cl::AssignFXToEntity(VisBaseEntity_cl* entity, const char* surface, VisEffect_cl* effect) {
  if (!entity || !effect) return 0;
  // A null surface and an empty one are the same key, the whole model, stored as an entry of its
  // own beside named surfaces.
  const std::string name = surface ? surface : "";
  auto& list = m_Assigned[entity->GetNumber()];
  bool replaced = false;
  for (auto& a : list)
    if (a.surface == name) {
      a.effect = effect;
      replaced = true;
    }
  if (!replaced) list.push_back({name, effect});
  if (render_journal::Recording()) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), " effect=%p", static_cast<const void*>(effect));
    render_journal::Record("fx-assign entity=" + std::to_string(entity->GetNumber()) +
                           " surface=" + (name.empty() ? std::string("*") : name) + buf);
  }
  return 1;
}

int VisShaders_cl::RemoveFXFromEntity(VisBaseEntity_cl* entity, const char* surface, int) {
  if (!entity) return 0;
  const std::string name = surface ? surface : "";
  if (render_journal::Recording())
    render_journal::Record("fx-remove entity=" + std::to_string(entity->GetNumber()) +
                           " surface=" + (name.empty() ? std::string("*") : name));
  auto it = m_Assigned.find(entity->GetNumber());
  if (it == m_Assigned.end()) return 0;
  auto& list = it->second;
  const size_t before = list.size();
  // With entries "" and "body", removing "" drops both, while removing "body" leaves the
  // whole-model entry.
  if (name.empty())
    list.clear();
  else
    std::erase_if(list, [&](const Assignment& a) { return a.surface == name; });
  const bool removed = list.size() != before;
  // This frees the vector that 'list' refers to, so 'list' must not be touched afterwards; the
  // result was worked out above for that reason.
  if (list.empty()) m_Assigned.erase(it);
  return removed ? 1 : 0;
}

std::vector<VisShaders_cl::Assignment> VisShaders_cl::GetAssignedEffects(const VisBaseEntity_cl* entity) const {
  if (!entity) return {};
  auto it = m_Assigned.find(entity->GetNumber());
  return it == m_Assigned.end() ? std::vector<Assignment>{} : it->second;
}

void VisMessage_cl::DrawMessage3D(const char* text, const VisVector_cl& position, int mode) {
  if (render_journal::Recording()) {
    char buf[128];
    std::snprintf(buf, sizeof(buf), "text3d %g %g %g mode=%d ", static_cast<double>(position.x),
                  static_cast<double>(position.y), static_cast<double>(position.z), mode);
    render_journal::Record(buf + std::string(text ? text : ""));
  }
  // The journal line is written before this limit is tested, so a full queue drops the text but
  // not its record.
  if (m_Texts.size() < kMaxPendingTexts) m_Texts.push_back({text ? text : "", position, mode});
}

void VisMessage_cl::Print(int x, int y, const char* text) {
  if (render_journal::Recording())
    render_journal::Record("print " + std::to_string(x) + " " + std::to_string(y) + " " + (text ? text : ""));
  if (m_Texts2D.size() < kMaxPendingTexts) m_Texts2D.push_back({text ? text : "", x, y});
}
