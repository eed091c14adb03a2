#include "game/screens/ingame_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/entities/terrain_object_instance.h"
#include "game/screens/campaign_name.h"
#include "game/screens/mission_description.h"
#include "game/screens/mission_state.h"
#include "game/screens/save_game_record.h"
#include "platform/base/case_fold.h"

namespace IngameRules {

bool TickRadio(cRadioMessages& radio, float dt, int& slotToPlay) {
  // A request whose sound did not load still runs out and empties the
  // queue; otherwise its priority would block lower calls for the rest of
  // the mission.
  if (radio.m_iPendingSlot <= -1 && radio.m_iPendingPriority <= 0) return false;
  radio.m_fPendingDelay -= dt;
  if (radio.m_fPendingDelay > 0.0f) return false;
  slotToPlay = radio.m_iPendingSlot;
  // After a message has played only a request of priority 1 or more is
  // taken, so the mission-start call never repeats.
  radio.m_iPendingPriority = 0;
  radio.m_iPendingSlot = -1;
  return true;
}

double BurnFuel(double fuel, float dt) {
  const float burn = dt * 100.0f / 330.0f;
  return std::max(fuel - burn, 0.0);
}

bool LowWarningDue(double fuel, double fuelMax, double armor, double armorMax, bool& latch) {
  const bool low = fuel < fuelMax / 15.0 || armor < armorMax / 15.0;
  if (!low) {
    latch = true;
    return false;
  }
  if (!latch) return false;
  latch = false;
  return true;
}

float AdvanceDay(float dayNow, float dt, float dayRate) {
  float day = std::fmod(dayNow + dt * dayRate, 1.0f);
  return day;
}

int FloorLightChannel(int channel) { return std::max(channel, 16); }

namespace {

void AddInstances(const std::vector<cTerrainObjectInstance*>* list, int kind, const cRadarInput& in,
                  std::vector<cRadarBlip>& out) {
  if (!list) return;
  for (cTerrainObjectInstance* record : *list) {
    if (static_cast<int>(out.size()) >= kRadarBlips) return;
    const VisVector_cl& at = record->GetPosition();
    if (!(std::fabs(at.y - in.cameraY) < kRadarRange)) continue;
    int k = kind;
    if (kind == BLIP_ENEMY && (record->GetFlags() & kMarkedEnemyFlag)) k = BLIP_MARKED_ENEMY;
    out.push_back(cRadarBlip{k, in.cameraY - at.y, at.z - in.waterHeight, record});
  }
}

}  // namespace

std::vector<cRadarBlip> BuildRadarBlips(const cRadarInput& in) {
  std::vector<cRadarBlip> out;
  BuildRadarBlips(in, out);
  return out;
}

void BuildRadarBlips(const cRadarInput& in, std::vector<cRadarBlip>& out) {
  out.clear();
  out.reserve(kRadarBlips);
  if (in.hasPlayer)
    out.push_back(cRadarBlip{BLIP_PLAYER, in.cameraY - in.playerY, in.playerZ - in.waterHeight, nullptr});
  // Each step adds R / 40 (207.5) and truncates towards zero, so steps are
  // 208 below zero and 207 above: 81 samples from -8300 to 8299.
  const float step = kRadarRange / 40.0f;
  for (int i = -static_cast<int>(kRadarRange); i < kRadarRange; i = static_cast<int>(static_cast<float>(i) + step)) {
    if (static_cast<int>(out.size()) >= kRadarBlips) break;
    const float fi = static_cast<float>(i);
    const float h = in.terrainHeight ? in.terrainHeight(in.cameraX, in.cameraY + fi) : 0.0f;
    out.push_back(cRadarBlip{BLIP_RELIEF, -fi, h - in.waterHeight, nullptr});
  }
  AddInstances(in.enemies, BLIP_ENEMY, in, out);
  AddInstances(in.platforms, BLIP_PLATFORM, in, out);
  AddInstances(in.hostages, BLIP_HOSTAGE, in, out);
}

void RadarBlipPoint(const cRadarBlip& blip, const float rect[4], float& x, float& y) {
  const float fx = std::clamp(blip.dx / kRadarRange, -1.0f, 1.0f);
  const float fz = std::clamp(blip.dz / (kRadarRange / 2.0f), 0.0f, 1.0f);
  x = rect[0] + rect[2] * 0.5f + rect[2] * 0.5f * fx;
  y = rect[1] + rect[3] * 0.9f - fz * rect[3];
}

bool RadarBlipTracksEntity(const cRadarBlip& blip) { return blip.instance && std::fabs(blip.dx) < kRadarRange / 4.0f; }

bool HostageShortfall(std::uint32_t rescued, std::int32_t onBoard, int waiting, std::uint32_t required,
                      bool primaryDone) {
  if (primaryDone) return false;
  const std::int64_t have = static_cast<std::int64_t>(rescued) + onBoard + waiting;
  return have < static_cast<std::int64_t>(required);
}

bool PrimaryObjectiveMet(int targetsLeft, int hostagesWaiting, std::int32_t onBoard, std::uint32_t rescued,
                         std::uint32_t required) {
  return targetsLeft == 0 && hostagesWaiting == 0 && onBoard == 0 && rescued >= required;
}

int ApplyMissionEnd(const cEndInputs& in, cCampaignTotals& campaign) {
  if (in.won) {
    campaign.playTime += static_cast<std::int32_t>(in.playTime);
    campaign.score = in.score;
    return in.secondaryDone ? 0 : 1;
  }
  campaign.lives -= 1;
  if (campaign.lives < 1) {
    campaign.score = in.score;
    return 5;
  }
  if (in.missionTimeLeft <= 0.0f) return 2;
  if (in.armor < in.armorMax / 15.0) return 4;
  if (in.rescued < in.required) return 3;
  return 4;
}

eConvoyVerdict CheckConvoyAtBridge(float convoyX, float convoyY, float convoyZ, float bridgeX, float bridgeY,
                                   float bridgeZ, bool friendly, float& nearest) {
  const float dx = bridgeX - convoyX, dy = bridgeY - convoyY, dz = bridgeZ - convoyZ;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  nearest = std::min(nearest, d);
  if (!(d < kConvoyBridgeDistance)) return CONVOY_FAR;
  return friendly ? CONVOY_FRIEND_ARRIVED : CONVOY_ENEMY_AT_BRIDGE;
}

namespace {

// The accomplished flag of a campaign entry found by name (case-insensitive,
// as the record itself matches names).
bool IsAccomplished(const cSaveGameRecord& save, const char* name) {
  for (int i = 0; i < 256; ++i) {
    const char* entryName = nullptr;
    const char* text = nullptr;
    bool open = false, accomplished = false, third = false;
    if (!save.GetEntry(i, &entryName, &text, &open, &accomplished, &third)) continue;
    if (case_fold::CompareCp1252NoCase(entryName, name) == 0) return accomplished;
  }
  return false;
}

}  // namespace

int WriteCompletion(cSaveGameRecord& save, const char* missionFile, const cMissionDescription& mission,
                    const std::function<bool(const char* name, cMissionDescription& out)>& loadFollow) {
  save.SetEntry(missionFile, mission.m_szCountry, true, true, false);
  int opened = 0;
  for (const auto& followName : mission.m_szFollowMissions) {
    char name[sizeof followName + 1] = {};
    std::memcpy(name, followName, sizeof followName);
    if (!name[0]) continue;
    // Follow names come from the mission file; one that could reach
    // outside the campaign folder is not opened.
    if (!IsSafeCampaignName(name)) continue;
    cMissionDescription follow;
    if (!loadFollow || !loadFollow(name, follow) || follow.IsEmpty()) continue;
    // Playing an earlier mission again must not take back a follow
    // mission the player has already won.
    save.SetEntry(name, follow.m_szCountry, true, IsAccomplished(save, name), false);
    ++opened;
  }
  return opened;
}

void PowerUpAlphas(float timeLeft, float duration, float& side, float& display) {
  side = 1.0f;
  if (timeLeft <= 2.0f)
    side = timeLeft / 2.0f;
  else if (timeLeft >= duration - 2.0f)
    side = (duration - timeLeft) / 2.0f;
  // An alpha is at most 1: in the first four seconds the display is simply
  // fully shown.
  display = timeLeft >= duration - 4.0f ? std::clamp(1.0f - (duration - 4.0f - timeLeft) / 4.0f, 0.0f, 1.0f) : 0.0f;
}

cFlightTargets FlightTargets(const cFlightInput& in, float dt, float& inputDelay, float& pointerX, float& pointerY) {
  cFlightTargets t;
  inputDelay -= dt;
  if (inputDelay > 0.0f) {
    pointerX = pointerY = 0.0f;
    return t;
  }
  if (in.mouseFlight) {
    pointerX = std::clamp(pointerX + in.mouseDX, -100.0f, 100.0f);
    pointerY = std::clamp(pointerY + in.mouseDY, -100.0f, 100.0f);
    t.horizontal = pointerX / 100.0f;
    t.vertical = pointerY / 100.0f;
  }
  t.horizontal += in.held[3] - in.held[2];
  t.vertical += in.held[1] - in.held[0];
  if (std::fabs(t.horizontal) > 1.0f) t.horizontal *= 0.5f;
  if (std::fabs(t.vertical) > 1.0f) t.vertical *= 0.5f;
  return t;
}

void UpdateTurnFlag(cTurnState& state, bool leftPressed, bool rightPressed, float mouseDX, double now) {
  if (leftPressed || rightPressed) state.turn = false;
  const bool quick = now - state.lastPressTime < 1.0;
  if (std::fabs(mouseDX) > 20.0f || (leftPressed && state.lastPressSide == -1 && quick) ||
      (rightPressed && state.lastPressSide == 1 && quick))
    state.turn = true;
  if (leftPressed) {
    state.lastPressTime = now;
    state.lastPressSide = -1;
  }
  if (rightPressed) {
    state.lastPressTime = now;
    state.lastPressSide = 1;
  }
}

bool ReturnHomeTargets(float dy, float dz, bool platformMends, cFlightTargets& t) {
  if (platformMends && std::fabs(dy) <= 100.0f) return false;
  // Otherwise a return home that begins right over the platform is flown
  // like any other: left in the player's hands there, a helicopter out of
  // armour, or one that lost a friend, would hover until the time limit ran
  // out, as nothing there mends it; one with its work done is home.
  t.horizontal = std::clamp(dy / 100.0f, -1.0f, 1.0f);
  t.vertical = std::fabs(dy) < 5000.0f ? 1.0f : -1.0f;
  return std::sqrt(dy * dy + dz * dz) < 500.0f;
}

float CameraFollowY(float cameraY, float playerY, float h, bool homeward, float worldSizeY, bool& endMission) {
  float p = playerY - h * h * h * 1600.0f - cameraY;
  endMission = homeward && std::fabs(p) > 5000.0f;
  if (homeward) p = 0.0f;
  float y = cameraY + p * 0.1f;
  if (worldSizeY > 0.0f) {
    // A world narrower than the margins pins the camera to its middle.
    const float limit = std::max(worldSizeY / 2.0f - 5000.0f, 0.0f);
    y = std::clamp(y, -limit, limit);
  }
  return y;
}

cWinchCommand WinchCommand(bool up, bool down, bool releasePressed, const std::string& heldClass, bool lowOrDone) {
  cWinchCommand c;
  c.direction = down ? 1 : (up ? -1 : 0);
  c.release = releasePressed;
  if (heldClass == "cFriendSwatEntity" || heldClass == "cHostageEntity" || heldClass == "cHostageRoofEntity") {
    c.release = false;
    if (heldClass == "cFriendSwatEntity") c.direction = 0;
  }
  if (lowOrDone) {
    c.direction = -1;
    c.release = true;
  }
  return c;
}

void FilterMenuPresses(bool press[4], const float held[4]) {
  const bool vertical = press[0] || press[1];
  const bool horizontal = press[2] || press[3];
  if (!vertical || !horizontal) return;
  const float h = std::max(held[2], held[3]);
  const float v = std::max(held[0], held[1]);
  if (h <= v)
    press[2] = press[3] = false;
  else
    press[0] = press[1] = false;
}

}  // namespace IngameRules
