/*
 * Answers the player's and the mission's service calls from plain fields, so the player classes
 * can run in tests without a game. Calls that would make a noise become text lines in one log, and
 * pool spawns go to the effects' recording instead. Tests fill the fields, run the code under test
 * and read fields and logs back. One shared object serves them, made fresh on each
 * InstallStandalone.
 */
#include "game/player/player_env_testing.h"

#include "game/player/player_effects_testing.h"

// The missing list is checked first, so a name added to it after loading answers -1 from then on,
// although SlotOf still finds its slot. With two names known, a new third one gets slot 2.
int cRecordingPlayerSound::GetEffect(const char* name) {
  if (!name) return -1;
  for (const std::string& m : m_Missing)
    if (m == name) return -1;
  const int known = SlotOf(name);
  if (known >= 0) return known;
  m_Names.emplace_back(name);
  return static_cast<int>(m_Names.size()) - 1;
}

int cRecordingPlayerSound::SlotOf(const std::string& name) const {
  for (size_t i = 0; i < m_Names.size(); ++i)
    if (m_Names[i] == name) return static_cast<int>(i);
  return -1;
}

// Matches by leading text alone: "play 1" also counts "play 12 once", and an empty prefix counts
// the whole log.
int cRecordingPlayerSound::Count(const std::string& prefix) const {
  int n = 0;
  for (const std::string& l : m_Log)
    if (l.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

// ---------------------------------------------------------------- mission

void cStandalonePlayerServices::GetEnergy(double& value, double& shown, double& maximum) {
  value = m_Mission.m_dEnergy;
  shown = m_Mission.m_dEnergyShown;
  maximum = m_Mission.m_dEnergyMax;
}

bool cStandalonePlayerServices::GetGauge(MissionEnv::eGauge gauge, double& value, double& maximum) {
  // On false both outputs keep what the caller put in them. The negated comparison also turns away
  // a maximum that is not a number.
  if (gauge < 0 || gauge >= MissionEnv::GAUGE_COUNT || !(m_Mission.m_GaugeMaxima[gauge] > 0.0)) return false;
  value = m_Mission.m_Gauges[gauge];
  maximum = m_Mission.m_GaugeMaxima[gauge];
  return true;
}

void cStandalonePlayerServices::SetGauge(MissionEnv::eGauge gauge, double value) {
  // The value is stored unclamped and even while the maximum is 0; GetGauge shows it once a
  // maximum is set.
  if (gauge >= 0 && gauge < MissionEnv::GAUGE_COUNT) m_Mission.m_Gauges[gauge] = value;
}

PlayerEnv::cPowerUpState cStandalonePlayerServices::PowerUp() {
  PlayerEnv::cPowerUpState s;
  if (!m_Mission.m_bGameScreen) return s;
  s.m_iKind = m_Mission.m_iPowerUpKind;
  s.m_fTimeLeft = m_Mission.m_fPowerUpTimeLeft;
  s.m_iExtra = m_Mission.m_iPowerUpExtra;
  return s;
}

// ---------------------------------------------------------------- sounds

int cStandalonePlayerServices::GetEffect(const char* name, uint32_t, int) { return m_Sound.GetEffect(name); }

void cStandalonePlayerServices::Play(int slot, bool loop) {
  m_Sound.m_Log.push_back("play " + std::to_string(slot) + (loop ? " loop" : " once"));
}
void cStandalonePlayerServices::Stop(int slot) { m_Sound.m_Log.push_back("stop " + std::to_string(slot)); }
void cStandalonePlayerServices::SetVolume(int slot, float volume) {
  // to_string prints six decimals, so a volume of 0.5 on slot 3 reads "volume 3 0.500000".
  m_Sound.m_Log.push_back("volume " + std::to_string(slot) + " " + std::to_string(volume));
}
void cStandalonePlayerServices::SetPan(int slot, float pan) {
  m_Sound.m_Log.push_back("pan " + std::to_string(slot) + " " + std::to_string(pan));
}
void cStandalonePlayerServices::SetGroupVolume(uint32_t mask, float volume) {
  m_Sound.m_Log.push_back("group " + std::to_string(mask) + " " + std::to_string(volume));
}
void cStandalonePlayerServices::PlaySound(const char* name) {
  // Kept apart from m_Log, so Count does not see these names.
  if (name) m_Sound.m_Played.emplace_back(name);
}
void cStandalonePlayerServices::RequestRadio(int radioSlot, float, int) {
  m_Sound.m_Log.push_back("radio " + std::to_string(radioSlot));
}

// ---------------------------------------------------------------- pools

bool cStandalonePlayerServices::HasPool(MissionEnv::ePool pool) {
  // The range check must stay in front, since the pool number indexes the missing flags.
  return pool >= 0 && pool < MissionEnv::POOL_COUNT && !PlayerEffects::Recording().m_bMissing[pool];
}
void cStandalonePlayerServices::MuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size,
                                            float value, int flag) {
  // The recording takes the flag before the value, and the value loses its fraction.
  PlayerEffects::Recording().Record("flash", muzzle, aim, size, flag, static_cast<int>(value));
}
void cStandalonePlayerServices::Explosion(const VisVector_cl& position, bool big) {
  PlayerEffects::Recording().Record("explosion", position, {}, 0.0f, big ? 1 : 0);
}
void cStandalonePlayerServices::DamageSmoke(const VisVector_cl& position, float scale) {
  PlayerEffects::Recording().Record("smoke", position, {}, scale, 0);
}
void cStandalonePlayerServices::Dust(const VisVector_cl& position, float scale) {
  PlayerEffects::Recording().Record("dust", position, {}, scale, 0);
}
void cStandalonePlayerServices::Spray(const VisVector_cl& position, const VisVector_cl& velocity, float scale) {
  PlayerEffects::Recording().Record("spray", position, velocity, scale, 0);
}

namespace PlayerEnv {

cStandalonePlayerServices& Standalone() {
  static cStandalonePlayerServices standalone;
  return standalone;
}

cStandalonePlayerServices& InstallStandalone() {
  // The same object is refilled, not replaced, so references from Standalone stay valid but see
  // the fresh values. The pool recordings live with the effects and are not cleared here.
  cStandalonePlayerServices& standalone = Standalone();
  standalone.m_Sound = cRecordingPlayerSound();
  standalone.m_Mission = cPlayerMission();
  PlayerEnv::Install(&standalone);
  return standalone;
}

}  // namespace PlayerEnv
