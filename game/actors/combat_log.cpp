/*
 * Keeps one tally table keyed by class name. Hits and rockets are charged to the innermost live
 * ShooterScope, while a kill carries its own class name and needs no scope.
 */
#include "game/actors/combat_log.h"

#include <utility>

#include "game/entities/mission_env.h"

namespace CombatLog {
namespace {
const std::string* g_pShooter = nullptr;
std::map<std::string, ClassTally>& Table() {
  static std::map<std::string, ClassTally> table;
  return table;
}
}  // namespace

// The outer name is saved before the global moves to this one, so scopes must end in reverse order
// of their creation.
ShooterScope::ShooterScope(std::string className) : m_Name(std::move(className)), m_pPrevious(g_pShooter) {
  g_pShooter = &m_Name;
}
ShooterScope::~ShooterScope() { g_pShooter = m_pPrevious; }

void NoteHit() {
  // Indexing creates a zeroed entry the first time a class reports.
  if (g_pShooter && !g_pShooter->empty()) ++Table()[*g_pShooter].hits;
}

void NoteRocket() {
  if (g_pShooter && !g_pShooter->empty()) ++Table()[*g_pShooter].rockets;
}

void NoteKill(const std::string& className) {
  if (className.empty()) return;
  ++Table()[className].kills;
  MissionEnv::Get().Killed(className.c_str());
}

const std::map<std::string, ClassTally>& Tally() { return Table(); }

std::string Summary() {
  std::string out;
  for (const auto& [name, t] : Table()) {
    if (!out.empty()) out += ',';
    out += name + ':' + std::to_string(t.hits) + '/' + std::to_string(t.rockets) + '/' + std::to_string(t.kills);
  }
  return out.empty() ? "-" : out;
}

void Clear() { Table().clear(); }

}  // namespace CombatLog
