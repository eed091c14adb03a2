// The in-game screen's heads-up display: gauges as bar lists, labels, icons,
// the convoy and radar-ceiling indicators, the centred message queue and
// the sky backdrop's set-up from the mission description.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/actors/combat_log.h"
#include "game/app/app_globals.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/paths.h"
#include "game/app/resources.h"
#include "game/entities/entity_state.h"
#include "game/entities/terrain_object_instance.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_toolkit.h"
#include "game/gui/text_object.h"
#include "game/screens/ingame_local.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_description.h"
#include "game/screens/save_game_record.h"
#include "platform/engine/entity.h"
#include "platform/win32/crt_rand.h"

namespace {

// Walks down one child name at a time: "truck/background" finds "truck" under the root, then
// "background" under that. A missing step or a null root gives null, and an empty path gives the
// root itself.
cGuiElement* ByPath(cGuiElement* root, const char* path) {
  std::string rest = path;
  cGuiElement* e = root;
  while (e && !rest.empty()) {
    const size_t slash = rest.find('/');
    e = e->FindChild(rest.substr(0, slash).c_str());
    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
  }
  return e;
}

// An element that is null or not a label fails the cast and is left alone, so callers pass lookup
// results unchecked.
void SetLabel(cGuiElement* element, const char* text) {
  if (auto* label = dynamic_cast<cGuiLabel*>(element)) label->SetText(text);
}

void Show(cGuiElement* element, bool visible) {
  if (element) element->SetVisible(visible);
}

void Tint(cGuiElement* element, float r, float g, float b, float a) {
  if (element) element->SetColor(r, g, b, a);
}

// A gauge whose value moved since it was last drawn takes the new value as
// its shown value.
bool Changed(cGauge& gauge) {
  // The comparison is with the value last shown, not last frame's, so a slow drift adds up until
  // it passes 0.0001 and is then drawn.
  const double value = gauge.m_Value.Get();
  if (std::fabs(gauge.m_fShown - value) <= 0.0001) return false;
  gauge.m_fShown = value;
  return true;
}

// The limit is two fifteenths of the maximum: a gauge with a maximum of 150 is low below 20.
bool Low(const cGauge& gauge) { return gauge.m_Value.Get() < 2.0 * gauge.m_Max.Get() / 15.0; }

}  // namespace

using namespace ingame_local;

// Spreads the value over the bars, each standing for an equal share of the maximum. With 10 bars,
// a maximum of 100 and a value of 37, three bars are opaque, the fourth gets fmod(37, 10) / 10 =
// 0.7 and the rest are hidden. A value at or above the maximum fills them all.
void cGameScreen::SetBars(const std::vector<cGuiElement*>& bars, double value, double maximum) {
  // This branch also keeps a zero maximum out of the divisions below.
  if (value <= 0 || maximum <= 0) {
    for (cGuiElement* bar : bars) {
      bar->SetAlpha(0.0f);
      bar->SetVisible(false);
    }
    return;
  }
  const int n = static_cast<int>(bars.size());
  if (n == 0) return;
  const double step = maximum / n;
  const int full = static_cast<int>(n * value / maximum);
  for (int i = 0; i < n; ++i) {
    float alpha = 0.0f;
    if (i < full)
      alpha = 1.0f;
    else if (i == full)
      alpha = static_cast<float>(std::fmod(value, step) / step);
    bars[static_cast<size_t>(i)]->SetAlpha(alpha);
    bars[static_cast<size_t>(i)]->SetVisible(alpha > 0.0f);
  }
}

// The offsets move the element from the centre, and a negative dy moves it up. An element 200 wide
// on a display 1024 wide gets x = 412 before dx is added.
void cGameScreen::CenterOnScreen(cGuiElement* element, float dx, float dy) {
  if (!element) return;
  float w = 0, h = 0;
  element->GetSize(w, h);
  element->SetAbsPosition((static_cast<float>(g_App.m_iDisplayWidth) - w) / 2 + dx,
                          (static_cast<float>(g_App.m_iDisplayHeight) - h) / 2 + dy);
}

// Clears the cached pointers and bar lists before any lookup, so that returning early for want of
// a "hud" element leaves nulls and empty lists, which the update steps accept, instead of elements
// from an earlier set-up.
void cGameScreen::SetupHud() {
  for (std::vector<cGuiElement*>& bars : m_Bars) bars.clear();
  m_pCrewLabel = m_pScoreLabel = m_pTimeLabel = nullptr;
  m_pTruckBackground = m_pTruckNormal = m_pTruckHurry = m_pBossBackground = m_pBossEnergy = nullptr;
  m_pBossWindow = nullptr;
  m_fBossEnergyWidth = m_fBossEnergyHeight = 0.0f;
  // Makes UpdateLargeEnergyBar treat whatever record it meets next as newly chosen.
  m_pShownEnergyRecord = nullptr;
  m_iLargeEnergyPercent = 0;
  m_pRadarBlip = m_pRadarWarning = m_pFuelIcon = m_pHeliIcon = m_pHeliHitIcon = nullptr;
  m_pPowerUpBackLeft = m_pPowerUpBackRight = m_pPowerUpDisplay = m_pBottomBack = nullptr;
  for (float& v : m_RadarRect) v = 0.0f;
  CacheHudElements();
  cGuiElement* hud = m_pGui ? m_pGui->Find("hud") : nullptr;
  if (!hud) return;
  const float W = static_cast<float>(g_App.m_iDisplayWidth);
  const float H = static_cast<float>(g_App.m_iDisplayHeight);

  // Visible and hidden are separate states: the window itself stays visible and only the hidden
  // state holds it back, until UpdateLargeEnergyBar clears it.
  if (cGuiElement* boss = hud->FindChild("bossenergy")) {
    boss->SetVisible(true);
    boss->SetHidden(true);
    m_pBossWindow = boss;
  }

  if (cGuiElement* powerup = hud->FindChild("powerup")) {
    powerup->SetSize(W, H);
    m_pPowerUpBackLeft = powerup->FindChild("back_left");
    m_pPowerUpBackRight = powerup->FindChild("back_right");
    m_pPowerUpDisplay = powerup->FindChild("display");
    Show(m_pPowerUpBackLeft, false);
    Show(m_pPowerUpBackRight, false);
    CenterOnScreen(m_pPowerUpDisplay, 0, -200);
    Show(m_pPowerUpDisplay, false);
  }

  if (cGuiElement* top = hud->FindChild("top")) {
    float w = 0, h = 0;
    top->GetSize(w, h);
    top->SetAbsPosition((W - w) / 2, 0);
    m_pTruckBackground = ByPath(top, "truck/background");
    m_pTruckNormal = ByPath(top, "truck/truckNormal");
    m_pTruckHurry = ByPath(top, "truck/truckHurry");
    m_pBossBackground = ByPath(top, "bossenergy/background");
    m_pBossEnergy = ByPath(top, "bossenergy/energy");
    // The energy picture at full health; the bar is cut from the right.
    if (m_pBossEnergy) m_pBossEnergy->GetSize(m_fBossEnergyWidth, m_fBossEnergyHeight);
    m_pCrewLabel = top->FindChild("lblCrew");
    m_pScoreLabel = top->FindChild("lblScore");
    // UpdateScoreLabel writes only when the score differs from the shown one, so the label needs
    // its first text here, in the same five-digit form.
    SetLabel(m_pScoreLabel, "00000");
    m_pTimeLabel = top->FindChild("lblTime");
  }

  m_pRadarBlip = hud->FindChild("radarblip");
  m_pRadarWarning = hud->FindChild("radarwarning");

  if (cGuiElement* bottom = hud->FindChild("bottom")) {
    float w = 0, h = 0;
    bottom->GetSize(w, h);
    bottom->SetAbsPosition((W - w) / 2, H - h);
    m_pBottomBack = bottom->FindChild("back");
    Show(m_pBottomBack, false);
    // The life icons are set here and by none of the steps of UpdateHudAt. Two lives show life_1
    // and life_2.
    const int lives = g_App.m_SaveGame->State().m_iLives;
    Show(bottom->FindChild("life_1"), lives > 0);
    Show(bottom->FindChild("life_2"), lives > 1);
    Show(bottom->FindChild("life_3"), lives > 2);
    // Read after the bottom panel has been moved, so the rectangle holds the final place, as x, y,
    // width and height.
    if (cGuiElement* radar = bottom->FindChild("radar")) {
      radar->GetAbsPosition(m_RadarRect[0], m_RadarRect[1]);
      radar->GetSize(m_RadarRect[2], m_RadarRect[3]);
    }
  }

  SetupHudIcons();

  // The index into this table is also the index into m_Bars, so the order must match the BARS_
  // constants.
  static const char* const kBarOwners[BAR_LIST_COUNT] = {"fuel", "poweruptime", "armor", "ammunition", "rockets"};
  for (int list = 0; list < BAR_LIST_COUNT; ++list) {
    cGuiElement* owner = hud->FindChild(kBarOwners[list]);
    if (!owner) continue;
    // Looks for energy_00 to energy_99 and skips gaps. SetBars divides by the number of bars
    // found, so a layout may have fewer without any change here.
    for (int i = 0; i < 100; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "energy_%02d", i);
      cGuiElement* bar = owner->FindChild(name);
      if (!bar) continue;
      m_Bars[list].push_back(bar);
      // Power-up bars start invisible. The others start with alpha 0 and appear when their gauge
      // first changes and SetBars runs.
      if (list == BARS_POWERUP_TIME)
        bar->SetVisible(false);
      else
        bar->SetColor(1, 1, 1, 0);
    }
  }
}

// Picks the icon pair by the helicopter name of the current sub-mission: "huey" gives "huey" and
// "hueyHIT". All six icons are hidden first, so one chosen by an earlier call does not stay on
// screen, and without a name both pointers remain null.
void cGameScreen::SetupHudIcons() {
  cGuiElement* hud = m_pGui ? m_pGui->Find("hud") : nullptr;
  m_pFuelIcon = ByPath(hud, "top/icons/fuelICO");
  m_pHeliIcon = m_pHeliHitIcon = nullptr;
  cGuiElement* icons = ByPath(hud, "bottom/icons/helicopter");
  if (!icons) return;
  for (const char* name : {"huey", "hueyHIT", "MediHuey", "MediHueyHIT", "blackhawk", "blackhawkHIT"})
    Show(icons->FindChild(name), false);
  const cMissionDescription* d = Description();
  const cSubMission* sub = d ? &CurrentSub(*d) : nullptr;
  if (!sub || !sub->m_szHelicopter[0]) return;
  m_pHeliIcon = icons->FindChild(sub->m_szHelicopter);
  m_pHeliHitIcon = icons->FindChild((std::string(sub->m_szHelicopter) + "HIT").c_str());
  Show(m_pHeliIcon, true);
}

// Reads the game clock once and hands it on, so the steps below share one time and UpdateHudAt can
// be run with any time given to it.
void cGameScreen::UpdateHud() {
  UpdateHudAt(g_App.m_Timer.GetTime(), static_cast<float>(g_App.m_Timer.GetFrameTime()));
}

void cGameScreen::UpdateHudAt(double time, float frameTime) {
  UpdateCrewLabel();
  UpdateScoreLabel();
  UpdateTimeLabel();
  UpdateGaugeBars(time);
  UpdateConvoyIndicator(time);
  UpdateRadarCeiling(frameTime);
  UpdateLargeEnergyBar();
}

void cGameScreen::UpdateCrewLabel() {
  const int sub = CurrentSubIndex();
  // A sub-mission without hostages shows a dash and returns before the quota icons are touched.
  if (m_iHostageCount[sub] <= 0) {
    SetLabel(m_pCrewLabel, "-");
    return;
  }
  char text[32];
  // The text pairs those on board with the present size of the hostage list, while the icons below
  // judge those already rescued against the sub-mission's quota.
  std::snprintf(text, sizeof text, "%i/%i", static_cast<int>(Counters().m_iHostagesOnBoard),
                g_App.m_EntityLists.m_HostageList.m_List.GetSize());
  SetLabel(m_pCrewLabel, text);
  const bool quotaMet = Counters().m_iHostagesRescued[sub] >= m_iHostagesRequired[sub];
  Show(m_pCrewIcon, quotaMet);
  Show(m_pCrewWarnIcon, !quotaMet);
}

void cGameScreen::UpdateScoreLabel() {
  // A tenth of the way each frame, the last ten points at once.
  if (m_iShownScore == Counters().m_iScore) return;
  // With 250 points to go the label moves by 25, then 22, then 20, as the division drops the
  // fraction. Only gaps above 10 are divided, so the step never becomes 0 and the label always
  // arrives. A falling score works the same way with a negative step.
  int d = Counters().m_iScore - m_iShownScore;
  if (d > 10 || d < -10) d /= 10;
  m_iShownScore += d;
  char text[32];
  std::snprintf(text, sizeof text, "%05i", m_iShownScore);
  SetLabel(m_pScoreLabel, text);
}

void cGameScreen::UpdateTimeLabel() {
  // Blinking red and green in the last minute.
  if (m_bPrimaryDone) {
    SetLabel(m_pTimeLabel, "");
    return;
  }
  const float t = Counters().m_fMissionTimeLeft;
  char text[32];
  // Whole seconds are split into minutes and seconds, so 125.7 shows as 02:05.
  std::snprintf(text, sizeof text, "%02i:%02i", static_cast<int>(t) / 60, static_cast<int>(t) % 60);
  SetLabel(m_pTimeLabel, text);
  if (t < 60.0f && m_pTimeLabel) {
    // Doubling the time changes the colour every half second: 59.8 gives 119, odd and green, and
    // 59.4 gives 118, even and red.
    if (static_cast<int>(2.0f * t) % 2 == 0)
      m_pTimeLabel->SetColor(1, 0, 0, 1);
    else
      m_pTimeLabel->SetColor(0, 1, 0, 1);
  }
}

void cGameScreen::UpdateGaugeBars(double time) {
  cMissionState& state = State();
  cHudTimers& timers = g_HudTimers;
  // Changed stores the value it reports, so each gauge may be asked only once per pass. A second
  // call would answer false and the bars would keep their old state.
  if (Changed(state.m_Ammo)) SetBars(m_Bars[BARS_AMMO], state.m_Ammo.m_fShown, state.m_Ammo.m_Max.Get());
  if (Changed(state.m_Rockets)) SetBars(m_Bars[BARS_ROCKETS], state.m_Rockets.m_fShown, state.m_Rockets.m_Max.Get());

  // Swings between 0 and 1, fading out about every 3.1 seconds, and is shared so that the
  // helicopter and fuel icons pulse together.
  const float pulse = std::fabs(std::sin(static_cast<float>(time)));
  if (Low(state.m_PlayerEnergy)) {
    Tint(m_pHeliIcon, 1, 1, 1, pulse);
    Tint(m_pHeliHitIcon, 1, 1, 1, pulse);
  }

  if (Low(state.m_Fuel)) {
    Tint(m_pFuelIcon, 1, 1, 1, pulse);
    // The first low frame only sets the clock, so the first beep comes 1.5 seconds later instead
    // of at once.
    if (!timers.fuelBeepSet) {
      timers.fuelBeepSet = true;
      timers.nextFuelBeep = time + 1.5;
    }
    if (time >= timers.nextFuelBeep) {
      timers.nextFuelBeep = time + 1.5;
      PlaySlot(GetSoundSlot(SND_FUEL));
    }
  } else {
    Tint(m_pFuelIcon, 1, 1, 1, 1);
  }

  // Armour: a hit sound now and then while it drops, and the hit icon in
  // the frames it changes.
  const double armorBefore = state.m_PlayerEnergy.m_fShown;
  // Changed overwrites m_fShown, so the old value has to be read before this call to tell a loss
  // from a repair.
  if (Changed(state.m_PlayerEnergy)) {
    if (state.m_PlayerEnergy.m_fShown < armorBefore && time > timers.nextHitSound) {
      // Gives a pause of roughly 0.25 to 0.66 seconds, so continuous fire does not start a sound
      // in every frame.
      timers.nextHitSound = time + g_App.m_Random.RandomFloat(0.75f, 2.0f) * 0.33f;
      // Adds 0, 1 or 2, so the three hit sounds must have consecutive numbers starting at
      // SND_HIT1.
      PlaySlot(GetSoundSlot(SND_HIT1 + crt_rand() % 3));
    }
    // The hit icon stands in for the normal one while the armour drops.
    if (state.m_PlayerEnergy.m_fShown < armorBefore) {
      Show(m_pHeliHitIcon, true);
      Show(m_pHeliIcon, false);
    }
    SetBars(m_Bars[BARS_ARMOR], state.m_PlayerEnergy.m_fShown, state.m_PlayerEnergy.m_Max.Get());
  } else {
    // Only a frame without any change swaps the icons back, so steady damage keeps the hit icon up
    // without flicker.
    if (m_pHeliHitIcon && m_pHeliHitIcon->IsVisible()) m_pHeliHitIcon->SetVisible(false);
    if (m_pHeliIcon && !m_pHeliIcon->IsVisible()) m_pHeliIcon->SetVisible(true);
  }

  if (Changed(state.m_Fuel)) SetBars(m_Bars[BARS_FUEL], state.m_Fuel.m_fShown, state.m_Fuel.m_Max.Get());
}

void cGameScreen::UpdateConvoyIndicator(double time) {
  // The truck slides towards the bridge and blinks when close.
  const cEntityLists& lists = g_App.m_EntityLists;
  if (lists.m_ConvoyList.m_List.GetSize() <= 0 || lists.m_BridgeList.m_List.GetSize() <= 0) {
    Show(m_pTruckBackground, false);
    Show(m_pTruckNormal, false);
    Show(m_pTruckHurry, false);
    return;
  }
  Show(m_pTruckBackground, true);
  Show(m_pTruckNormal, m_fConvoyMaxDistance > 0);
  Show(m_pTruckHurry, m_fConvoyMaxDistance > 0);
  const float d = m_fNearestConvoyDistance;
  // The largest distance seen so far is the starting point of the slide. It only grows here, so
  // the truck waits at the far end while the distance is still rising.
  if (d > m_fConvoyMaxDistance) m_fConvoyMaxDistance = d;
  // Until a positive distance has been seen there is nothing to divide by.
  if (!(m_fConvoyMaxDistance > 0)) return;
  float f = d / m_fConvoyMaxDistance;
  f = f < 0 ? 0 : (f > 1 ? 1 : f);
  // Within the last tenth of the way the two pictures crossfade with alphas w and 1 - w. Farther
  // out w is 1, which leaves the hurry picture fully transparent.
  const float w = f < 0.1f ? std::fabs(std::sin(static_cast<float>(time) * 3.33f)) : 1.0f;
  // Runs from x = 5 at the full distance to x = 174 at the bridge. Half way gives 174 - 84.5 =
  // 89.5.
  const float x = 174.0f - 169.0f * f;
  if (m_pTruckNormal) {
    m_pTruckNormal->SetPosition(x, 5);
    m_pTruckNormal->SetColor(1, 1, 1, w);
  }
  if (m_pTruckHurry) {
    m_pTruckHurry->SetPosition(x, 5);
    m_pTruckHurry->SetColor(1, 1, 1, 1 - w);
  }
}

void cGameScreen::UpdateRadarCeiling(float frameTime) {
  // The altitude meter against the ceiling the radar stations watch, and
  // an alarm that ends in a rocket for a helicopter that stays above it.
  const cEntityList& radars = g_App.m_EntityLists.m_RadarList.m_List;
  if (radars.GetSize() <= 0) {
    Show(m_pRadarWarning, false);
    Show(m_pRadarBlip, false);
    return;
  }
  // The lowest station sets the ceiling; its rockets are its class's in the
  // fight's tally, as an enemy's own rockets are.
  const cTerrainObjectInstance* watcher = radars.Get(0);
  for (cTerrainObjectInstance* r : radars.Items())
    if (r && r->GetPosition().z < watcher->GetPosition().z) watcher = r;
  const float ceiling = watcher->GetPosition().z + 200.0f;
  const float heliZ = m_pPlayer ? m_pPlayer->GetPosition().z : 0.0f;
  // One unit on the meter stands for 25 units of height, limited to 38 either way. A helicopter
  // 500 below the ceiling gets offset 20 and is drawn at y = 73, while one exactly at the ceiling
  // is drawn at 53.
  float offset = (ceiling - heliZ) / 25.0f;
  offset = offset < -38 ? -38 : (offset > 38 ? 38 : offset);
  if (m_pRadarBlip) {
    m_pRadarBlip->SetVisible(true);
    m_pRadarBlip->SetPosition(43, 53 + offset);
  }
  cHudTimers& timers = g_HudTimers;
  // Coming down to the ceiling, even for one frame, clears the time and the phase, so the full
  // delay starts again.
  if (!(heliZ > ceiling)) {
    timers.radarAlarmPhase = 0;
    timers.radarAlarmTime = 0;
    if (m_pRadarWarning) m_pRadarWarning->SetAlpha(0);
    return;
  }
  timers.radarAlarmTime += frameTime;
  // The phase grows by half the time already spent above the ceiling, so the beeps and the
  // blinking quicken the longer the helicopter stays up.
  timers.radarAlarmPhase += timers.radarAlarmTime / 2;
  const int beep = static_cast<int>(timers.radarAlarmPhase / 6);
  // One sound is played each time the phase enters another stretch of 6. Remembering the last
  // stretch prevents a repeat in every frame.
  if (beep != timers.lastRadarBeep) {
    timers.lastRadarBeep = beep;
    PlaySlot(GetSoundSlot(SND_RADAR));
  }
  if (m_pRadarWarning) {
    m_pRadarWarning->SetVisible(true);
    m_pRadarWarning->SetAlpha(std::sin(timers.radarAlarmPhase) + 0.5f);
  }
  if (timers.radarAlarmTime < 6.0f) return;
  timers.radarAlarmPhase += 1;
  // The clock restarts while the phase carries on, so a helicopter that stays up draws another
  // rocket after six more seconds.
  timers.radarAlarmTime = 0;
  if (!m_pPlayer) return;
  const VisVector_cl at = m_pPlayer->GetPosition();
  VisVector_cl spawn = at;
  // The rocket starts 4500 units to one side along y and 200 to 1500 above, and is aimed at where
  // the helicopter is at this moment.
  spawn.y += g_App.m_Random.RandomInt(0, 100) > 50 ? 4500.0f : -4500.0f;
  spawn.z += g_App.m_Random.RandomFloat(200.0f, 1500.0f);
  VisVector_cl dir(at.x - spawn.x, at.y - spawn.y, at.z - spawn.z);
  const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  if (len > 0) dir = VisVector_cl(dir.x / len * 4.5f, dir.y / len * 4.5f, dir.z / len * 4.5f);
  // Lives to the end of the method, so both the note and the launch below fall under the station's
  // class name.
  CombatLog::ShooterScope shooter(watcher->GetClassName());
  CombatLog::NoteRocket();
  FireEnemyRocket(spawn, dir, 4.5f);
}

void cGameScreen::UpdateLargeEnergyBar() {
  const cTerrainObjectInstance* record = g_App.m_pLargeEnergyRecord;
  if (!record) {
    m_pShownEnergyRecord = nullptr;
    Show(m_pBossBackground, false);
    Show(m_pBossEnergy, false);
    return;
  }
  if (record != m_pShownEnergyRecord) {
    // A newly chosen record starts from the health its state holds now: a
    // change handed over before it was chosen may already have been taken.
    m_pShownEnergyRecord = record;
    // Stands when the record has no state, or no maximum health to divide by.
    m_iLargeEnergyPercent = 100;
    if (const cEntityState* block = record->GetEntityState(); block && block->m_fMaxHealth > 0.0f)
      m_iLargeEnergyPercent = static_cast<int>(100.0f * block->m_fHealth / block->m_fMaxHealth);
  }
  const int taken = g_App.m_pLargeEnergyRecord->TakeHealthPercent();
  // A negative answer leaves the last percentage in place.
  if (taken >= 0) m_iLargeEnergyPercent = taken;
  m_iLargeEnergyPercent = m_iLargeEnergyPercent < 0 ? 0 : (m_iLargeEnergyPercent > 100 ? 100 : m_iLargeEnergyPercent);
  // The set-up hides the whole group; it takes part while a record is shown.
  if (m_pBossWindow && m_pBossWindow->IsHidden()) m_pBossWindow->SetHidden(false);
  Show(m_pBossBackground, true);
  if (m_pBossEnergy) {
    // Only the width shrinks. A picture 200 wide at 40 percent becomes 80 wide, always computed
    // from the full size saved by SetupHud, so the cuts do not add up.
    m_pBossEnergy->SetSize(m_fBossEnergyWidth * static_cast<float>(m_iLargeEnergyPercent) / 100.0f,
                           m_fBossEnergyHeight);
    m_pBossEnergy->SetVisible(m_iLargeEnergyPercent > 0);
  }
}

// Creates the text at once but leaves it to UpdateMessages to show it. False means that nothing
// was queued, for want of a font, a text or a text object.
bool cGameScreen::ShowMessage(const char* text, float seconds) {
  if (!m_pMessageFont || !text) return false;
  const float x = static_cast<float>(g_App.m_iDisplayWidth) / 2;
  const float y = static_cast<float>(g_App.m_iDisplayHeight - 384) / 2;
  cTextObject* object =
      m_pMessageFont->CreateText(text, x, y, 1 + 4, VColorRef::FromPacked(0xFF00FF00u), nullptr, 0.0f, 0.0f);
  if (!object) return false;
  object->SetAntialias(2.0f, false);
  // Waiting messages share one screen position, so each stays invisible until it reaches the front
  // of the queue.
  object->SetVisible(false, true);
  m_Messages.push_back(Message{object, seconds, 1.0f});
  return true;
}

// Runs only the front message, in stages chosen by two counters. While display is not negative the
// text is up, with the fade-in inside that time; display = -1 then selects the fade-out, and once
// fade is negative too the text is destroyed. A message of 3 seconds fades in for one, stands for
// two and fades out for one more.
void cGameScreen::UpdateMessages(float frameTime) {
  if (m_Messages.empty()) return;
  Message& m = m_Messages.front();
  if (m.display >= 0) {
    // Fading in, one frame's worth at a time, while the display time runs.
    if (m.fade >= 0) {
      // Here fade lies between 0 and 1, so the result fits a byte: 0.75 gives 63.
      m.text->SetAlpha(static_cast<std::uint8_t>(static_cast<int>((1.0f - m.fade) * 255.0f)), false);
      m.text->SetVisible(true, true);
      m.fade -= frameTime;
      // The last step usually passes zero without reaching full alpha, so it is set outright.
      if (m.fade <= 0) m.text->SetAlpha(255, true);
    }
    m.display -= frameTime;
    if (m.display <= 0) {
      // Straight on to fading out, even when the time ran out exactly.
      m.display = -1.0f;
      m.fade = 1.0f;
    }
  } else if (m.fade >= 0) {
    m.text->SetAlpha(static_cast<std::uint8_t>(static_cast<int>(255.0f * m.fade)), true);
    m.fade -= frameTime;
  } else {
    // The text must go before the pop, because m refers to the queue entry that the pop destroys.
    if (m_pMessageFont) m_pMessageFont->DestroyText(m.text);
    m_Messages.pop_front();
    if (!m_Messages.empty()) {
      // The next message starts fully transparent, so making it visible here does not flash it
      // before its fade-in.
      m_Messages.front().text->SetAlpha(0, false);
      m_Messages.front().text->SetVisible(true, true);
    }
  }
}

void cGameScreen::SetupSky() {
  const cMissionDescription* d = g_App.m_GameState->m_pMissionDescription;
  if (!d) return;
  const int count = d->m_iLayerCount;
  const int width = d->m_iLayerWidth;
  m_Sky.Init(count, width);
  if (d->m_szSkyBackground[0]) {
    const std::string name = std::string("gfx/terrain/sky/") + d->m_szSkyBackground;
    m_Sky.SetBackground(ResolveTextureFile(InstallPath(name.c_str())));
  }
  // The count comes from the mission description, so the second test keeps the index inside the
  // fixed arrays.
  for (int i = 0; i < count && i < MISSION_SKY_LAYERS; ++i) {
    m_Sky.SetLayerSpeed(i, d->m_fLayerSpeed[i]);
    m_Sky.SetLayerPosition(i, d->m_fLayerPosition[i]);
    // The first layer of the description is drawn in front.
    const int source = count - 1 - i;
    // With three layers, i = 0 takes its pictures from source 2. A count above MISSION_SKY_LAYERS
    // puts the first sources past the array, and those layers get no pictures.
    if (source < 0 || source >= MISSION_SKY_LAYERS) continue;
    for (int f = 0; f < width && f < MISSION_LAYER_PICTURES; ++f) {
      const char* picture = d->m_szLayerPictures[source][f];
      // The first empty name ends the layer's list, and names after it are not read.
      if (!picture[0]) break;
      const std::string name = std::string("gfx/terrain/sky/") + picture;
      m_Sky.AddFrame(i, ResolveTextureFile(InstallPath(name.c_str())));
    }
  }
}
