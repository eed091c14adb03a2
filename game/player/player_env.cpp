#include "game/player/player_env.h"

#include <limits>

cFlatPlayerWorld::cFlatPlayerWorld()
    : m_fBorderMin(std::numeric_limits<float>::lowest()), m_fBorderMax(std::numeric_limits<float>::max()) {}

bool cFlatPlayerWorld::TraceTerrainLine(const VisVector_cl& start, const VisVector_cl& end, int, VisVector_cl& hit) {
  ++m_iTraces;
  const float a = start.z - m_fGround;
  const float b = end.z - m_fGround;
  // Only a line that passes the plane from above to below hits it.
  if (a < 0.0f || b > 0.0f || a == b) return false;
  const float t = a / (a - b);
  hit = start + (end - start) * t;
  hit.z = m_fGround;
  return true;
}

void cFlatPlayerWorld::GetBorderLimits(float& minY, float& maxY) {
  minY = m_fBorderMin;
  maxY = m_fBorderMax;
}

int cRecordingPlayerSound::GetEffect(const char* name, uint32_t, int) {
  if (!name) return -1;
  for (const std::string& m : m_Missing)
    if (m == name) return -1;
  const int known = SlotOf(name);
  if (known >= 0) return known;
  m_Names.emplace_back(name);
  return static_cast<int>(m_Names.size()) - 1;
}

void cRecordingPlayerSound::RegisterHandle(int* slot) { m_Handles.push_back(slot); }

void cRecordingPlayerSound::Play(int slot, bool loop) {
  m_Log.push_back("play " + std::to_string(slot) + (loop ? " loop" : " once"));
}
void cRecordingPlayerSound::Stop(int slot) { m_Log.push_back("stop " + std::to_string(slot)); }
void cRecordingPlayerSound::SetVolume(int slot, float volume) {
  m_Log.push_back("volume " + std::to_string(slot) + " " + std::to_string(volume));
}
void cRecordingPlayerSound::SetPan(int slot, float pan) {
  m_Log.push_back("pan " + std::to_string(slot) + " " + std::to_string(pan));
}
void cRecordingPlayerSound::SetGroupVolume(uint32_t mask, float volume) {
  m_Log.push_back("group " + std::to_string(mask) + " " + std::to_string(volume));
}
void cRecordingPlayerSound::RequestDamageRadio(int line, float, int) {
  m_Log.push_back("radio " + std::to_string(line));
}

int cRecordingPlayerSound::SlotOf(const std::string& name) const {
  for (size_t i = 0; i < m_Names.size(); ++i)
    if (m_Names[i] == name) return static_cast<int>(i);
  return -1;
}

int cRecordingPlayerSound::Count(const std::string& prefix) const {
  int n = 0;
  for (const std::string& l : m_Log)
    if (l.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

namespace PlayerEnv {
namespace {
cFlatPlayerWorld g_FlatWorld;
cRecordingPlayerSound g_RecordingSound;
cPlayerMission g_DefaultMission;
cPlayerWorld* g_World = nullptr;
cPlayerSound* g_Sound = nullptr;
cPlayerMission* g_Mission = nullptr;
}  // namespace

void SetWorld(cPlayerWorld* world) { g_World = world; }
cPlayerWorld& World() { return g_World ? *g_World : g_FlatWorld; }
void SetSound(cPlayerSound* sound) { g_Sound = sound; }
cPlayerSound& Sound() { return g_Sound ? *g_Sound : g_RecordingSound; }
void SetMission(cPlayerMission* mission) { g_Mission = mission; }
cPlayerMission& Mission() { return g_Mission ? *g_Mission : g_DefaultMission; }
cFlatPlayerWorld& FlatWorld() { return g_FlatWorld; }
cRecordingPlayerSound& RecordingSound() { return g_RecordingSound; }

void ResetForTesting() {
  g_World = nullptr;
  g_Sound = nullptr;
  g_Mission = nullptr;
  g_FlatWorld = cFlatPlayerWorld();
  g_RecordingSound = cRecordingPlayerSound();
  g_DefaultMission = cPlayerMission();
}

}  // namespace PlayerEnv

namespace PlayerEnv {
namespace {
Services g_Defaults;
Services* g_pServices = &g_Defaults;
}  // namespace

void Set(Services* services) { g_pServices = services ? services : &g_Defaults; }
Services& Get() { return *g_pServices; }

}  // namespace PlayerEnv
