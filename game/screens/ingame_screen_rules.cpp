// The in-game screen's per-frame rules: the pending page, the radio queue,
// cheat keys, the power-up timer, the hostage shortfall, play time and time
// limit, the day clock, fuel and the low warning, convoys at bridges, the
// radar, the target-count radio, the objectives with the submission switch
// and the mission's completion, and the end of the mission.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/actors/playfield.h"
#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/input/input_manager.h"
#include "game/entities/entity_classes.h"
#include "game/entities/entity_messages.h"
#include "game/entities/decoration_entity.h"
#include "game/entities/terrain_object_instance.h"
#include "game/entities/world_queries.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_picture.h"
#include "game/gui/sprite_sheet.h"
#include "game/player/particle_pools.h"
#include "game/screens/ingame_local.h"
#include "game/screens/ingame_rules.h"
#include "game/screens/ingame_screen.h"
#include "game/player/player_helicopter.h"
#include "game/screens/ingame_testing.h"
#include "game/screens/ingame_world.h"
#include "game/screens/menu_screen.h"
#include "game/screens/mission_description.h"
#include "game/screens/result_screen.h"
#include "game/screens/save_game_record.h"
#include "game/screens/screen_widgets.h"
#include "platform/engine/entity.h"
#include "platform/engine/context.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"
#include "platform/win32/keys.h"

namespace {

constexpr int kVkF1 = 0x70;
// 5999.9 seconds is 99 minutes 59.9 seconds. While the time freeze is on, RunCheatKeys writes this
// value back on each call, so the subtraction in RunTimeLimit cannot add up from frame to frame.
constexpr float kFrozenTime = 5999.89990234375f;
constexpr int kDestroyedSlot = 6;  // "radio/destroyed_01", three more follow
constexpr int kVkTab = 0x09;
// Ammunition units the gun uses per second of fire.
constexpr double kGunRate = 792.0;
constexpr int kBulletTraceFlags = 0x300;

// The low bit of GetAsyncKeyState tells of a press since the previous query, and asking clears it.
// Ask for a key at one place per frame only: a second query in the same frame would miss the press
// that the first one consumed.
bool KeyPressedSinceLastQuery(int vk) { return (GetAsyncKeyState(vk) & 1) != 0; }

void FillGauge(cGauge& g) { g.m_Value = g.m_Max; }

}  // namespace

using namespace ingame_local;

void cGameScreen::PlaySound(int slot) { PlaySlot(slot); }

void cGameScreen::ShowRuleMessage(int textId, float seconds) { ShowMessage(ScreenWidgets::Text(textId), seconds); }

// ---- Pending page and submission switch ------------------------------------

void cGameScreen::RunPendingPage(float dt) {
  // The countdown stands still while a HUD message is queued, so a delay such as the 2 seconds of
  // BeginSubmissionSwitch starts to run only when the last message is gone.
  if (!m_pPendingPage || !m_Messages.empty()) return;
  m_fPageCountdown -= dt;
  if (m_fPageCountdown > 0.0f) return;
  const char* page = m_pPendingPage;
  // The swap of helicopter, gauges and time waits until here, directly before the briefing page
  // opens. The name is compared by content, so it must match the one BeginSubmissionSwitch stores,
  // capitals included.
  if (std::strcmp(page, "missionbriefing") == 0) FinishSubmissionSwitch();
  m_fPageCountdown = 0.0f;
  m_pPendingPage = nullptr;
  OpenMenu(page);
}

// First half of the switch to the second submission: it books 500 points, moves the index to 1 and
// queues the briefing. RunPendingPage later calls FinishSubmissionSwitch for the rest. Each call
// adds the points again, so RunObjectives calls it only from submission 0 and with no page
// pending.
void cGameScreen::BeginSubmissionSwitch() {
  Counters().m_iScore = AddToScore(Counters().m_iScore, 500);
  State().m_iCurrentSubMission = 1;
  m_fPageCountdown = 2.0f;
  m_pPendingPage = "missionbriefing";
  cGuiElement* page = m_pGui ? m_pGui->Find("missionBriefing") : nullptr;
  auto* background = page ? dynamic_cast<cGuiPicture*>(page->FindChild("background")) : nullptr;
  if (background && Description()) {
    const std::string file = std::string(InstallPath("campaign/")) + Description()->m_szImage;
    background->SetImage(file.c_str());
    // The sheet is fetched after SetImage, so the frame is chosen on the sheet that belongs to the
    // new picture and not on the one before it.
    if (cSpriteSheet* sheet = background->GetSpriteSheet()) sheet->SetFrame(1, true);
    background->SetVisible(false);
  }
}

// Second half of the switch. The order matters: the gauges are set first because the rocket icon
// below reads the rocket gauge, and the old helicopter lets go of its load and is removed before
// CreatePlayer makes the next one. Without a description nothing is changed.
void cGameScreen::FinishSubmissionSwitch() {
  cMissionDescription* d = Description();
  if (!d) return;
  const cSubMission& sub = d->m_SubMissions[CurrentSubIndex()];
  SetupSubmissionGauges(sub, true);
  SetupSubmissionTime(sub, true);
  // The power-up is ended by hand. RunPowerUpTimer returns at once when the time is 0, so it would
  // never reach its own clean-up, and the panels would stay on screen without the HidePowerUpHud
  // call.
  Counters().m_fPowerUpTimeLeft = 0.0f;
  Counters().m_iPowerUpKind = 0;
  Counters().m_iDamageMultiplier = 0;
  HidePowerUpHud();
  // Whatever hangs on the old helicopter's winch is set down before the
  // helicopter is replaced.
  ReleaseWinch(m_pPlayer);
  // The second submission may fly another helicopter: a new player where
  // the old one was.
  VisVector_cl at(0, 0, 0);
  if (m_pPlayer) {
    at = m_pPlayer->GetPosition();
    m_pPlayer->Remove();
    // The removed helicopter is freed now and not at some later point, so m_pPlayer is cleared
    // right after it. If CreatePlayer makes no helicopter, the null checks that follow still hold.
    Vision::Game.FreeRemovedEntities();
    m_pPlayer = nullptr;
  }
  CreatePlayer(sub);
  if (m_pPlayer) m_pPlayer->SetPosition(at.x, at.y, at.z);
  // The mission objects keep their own pointer to the helicopter. It has to follow every
  // replacement, or it would go on pointing at the freed one.
  Objects().m_pPlayer = dynamic_cast<cPlayerHelicopterEntity*>(m_pPlayer);
  if (m_pRocketIcon) m_pRocketIcon->SetVisible(State().m_Rockets.m_Value.Get() > 0);
  ShowPlayerEquipment();
  SetupHudIcons();
  LoadPlayerRockets();
  Counters().m_iHostagesOnBoard = 0;
}

// ---- Radio, cheats, power-up, shortfall, time ------------------------------

void cGameScreen::RunRadio(float dt) {
  // TickRadio reports through its return value whether a message is due and puts the sound's slot
  // into the last argument; the -1 is never played.
  int slot = -1;
  if (IngameRules::TickRadio(Objects().m_Radio, dt, slot)) PlaySound(slot);
}

// F1 to F4 start power-ups 1 to 4, F5 to F8 toggle the armour, fuel, ammunition and time freezes,
// and F9 refills. For example kVkF1 + 4 is 0x74, the F5 key.
void cGameScreen::RunCheatKeys() {
  cMissionState& s = State();
  for (int kind = 1; kind <= 4; ++kind)
    if (KeyPressedSinceLastQuery(kVkF1 + kind - 1)) ActivatePowerUp(kind);
  if (KeyPressedSinceLastQuery(kVkF1 + 4)) g_Rules.freezeArmor = !g_Rules.freezeArmor;
  if (KeyPressedSinceLastQuery(kVkF1 + 5)) g_Rules.freezeFuel = !g_Rules.freezeFuel;
  if (KeyPressedSinceLastQuery(kVkF1 + 6)) g_Rules.freezeAmmo = !g_Rules.freezeAmmo;
  if (KeyPressedSinceLastQuery(kVkF1 + 7)) g_Rules.freezeTime = !g_Rules.freezeTime;
  if (KeyPressedSinceLastQuery(kVkF1 + 8)) {
    // The refill covers four gauges and the mission time; the Vulcan's separate ammunition gauge
    // is left as it is.
    FillGauge(s.m_Fuel);
    FillGauge(s.m_Ammo);
    FillGauge(s.m_PlayerEnergy);
    FillGauge(s.m_Rockets);
    Counters().m_fMissionTimeLeft = 5999.0f;
  }
  // A freeze does not hold the current value but refills to the maximum on each call. Standing
  // after the toggles, it takes effect in the same call as the key press.
  if (g_Rules.freezeArmor) FillGauge(s.m_PlayerEnergy);
  if (g_Rules.freezeFuel) FillGauge(s.m_Fuel);
  if (g_Rules.freezeAmmo) {
    FillGauge(s.m_Ammo);
    FillGauge(s.m_Rockets);
  }
  if (g_Rules.freezeTime) Counters().m_fMissionTimeLeft = kFrozenTime;
}

void cGameScreen::HidePowerUpHud() {
  for (cGuiElement* e : {m_pPowerUpBackLeft, m_pPowerUpBackRight, m_pPowerUpDisplay, m_pBottomBack})
    if (e) e->SetVisible(false);
  SetBars(m_Bars[BARS_POWERUP_TIME], 0.0, Counters().m_fPowerUpDuration);
}

void cGameScreen::RunPowerUpTimer(float dt) {
  // At 0 no power-up is running. The early return also means that the clean-up below runs once per
  // power-up, because it leaves the time at exactly 0.
  if (!(Counters().m_fPowerUpTimeLeft > 0.0f)) return;
  Counters().m_fPowerUpTimeLeft -= dt;
  float side = 1.0f, display = 0.0f;
  IngameRules::PowerUpAlphas(Counters().m_fPowerUpTimeLeft, Counters().m_fPowerUpDuration, side, display);
  for (cGuiElement* e : {m_pPowerUpBackLeft, m_pPowerUpBackRight, m_pBottomBack})
    if (e) e->SetColor(1, 1, 1, side);
  if (m_pPowerUpDisplay) m_pPowerUpDisplay->SetColor(1, 1, 1, display);
  if (Counters().m_fPowerUpTimeLeft <= 0.0f) {
    // The power-up's gun stops; a trigger still held starts the machine gun
    // again in the next frame.
    if (cPlayerHelicopterEntity* heli = Helicopter(m_pPlayer)) heli->SetMachineGun(false);
    g_Rules.gunFiring = false;
    Counters().m_iPowerUpKind = 0;
    Counters().m_iDamageMultiplier = 0;
    // The last step usually overshoots, for instance 0.01 - 0.016 = -0.006. Setting it to 0 keeps
    // a negative value out of the bar drawn below.
    Counters().m_fPowerUpTimeLeft = 0.0f;
    for (cGuiElement* e : {m_pPowerUpBackLeft, m_pPowerUpBackRight, m_pPowerUpDisplay, m_pBottomBack})
      if (e) e->SetVisible(false);
  }
  SetBars(m_Bars[BARS_POWERUP_TIME], Counters().m_fPowerUpTimeLeft, Counters().m_fPowerUpDuration);
}

void cGameScreen::ShowPowerUpHud(int kind) {
  // The side panels are laid out for a display 600 units wide and scaled by the real width. At
  // 1200 pixels s is 2, so the left panel stands at y 60 and measures 140 by 866.
  const float s = static_cast<float>(g_App.m_iDisplayWidth) / 600.0f;
  // Kinds count from 1 and sheet frames from 0, so kind 3 shows frame 2. Elements that are not
  // pictures, or have no sheet, are passed over. The side panels pass false for resize because
  // their size has just been set by hand.
  auto frame = [kind](cGuiElement* e, bool resize) {
    if (auto* picture = dynamic_cast<cGuiPicture*>(e))
      if (cSpriteSheet* sheet = picture->GetSpriteSheet()) sheet->SetFrame(kind - 1, resize);
  };
  if (cGuiElement* e = m_pPowerUpBackLeft) {
    e->SetVisible(true);
    e->SetPosition(0, 30 * s);
    e->SetSize(70 * s, 433 * s);
    frame(e, false);
  }
  if (cGuiElement* e = m_pPowerUpBackRight) {
    e->SetVisible(true);
    e->SetPosition(static_cast<float>(g_App.m_iDisplayWidth) - 70 * s, 30 * s);
    e->SetSize(-70 * s, 433 * s);  // mirrored
    frame(e, false);
  }
  for (cGuiElement* e : {m_pPowerUpDisplay, m_pBottomBack})
    if (e) {
      e->SetVisible(true);
      frame(e, true);
    }
  for (cGuiElement* bar : m_Bars[BARS_POWERUP_TIME]) {
    bar->SetVisible(true);
    frame(bar, true);
  }
}

// The rule weighs the rescued, the carried and the still waiting hostages against the number
// required. The waiting ones come from the hostage list, so an entry taken off that list for any
// other reason than a rescue or a death could lose the mission here. True means that the mission
// was ended.
bool cGameScreen::RunHostageShortfall() {
  const int sub = CurrentSubIndex();
  const int waiting = g_App.m_EntityLists.m_HostageList.m_List.GetSize();
  if (!IngameRules::HostageShortfall(Counters().m_iHostagesRescued[sub], Counters().m_iHostagesOnBoard, waiting,
                                     m_iHostagesRequired[sub], m_bPrimaryDone))
    return false;
  EndMission(false);
  return true;
}

bool cGameScreen::RunTimeLimit(float dt) {
  // Once the primary objective is met the clock stops for good. The time left at that moment is
  // what EndMission later hands to the scoring.
  if (m_bPrimaryDone) return false;
  Counters().m_fMissionTimeLeft -= dt;
  if (Counters().m_fMissionTimeLeft > 0.0f) return false;
  EndMission(false);
  return true;
}

void cGameScreen::RunTimeOfDay(float dt) {
  // Only the value passed to ApplyDayTime is clamped to 0..1; the stored clock keeps whatever
  // AdvanceDay returned.
  m_fDayNow = IngameRules::AdvanceDay(m_fDayNow, dt, m_fDayRate);
  IngameWorld::ApplyDayTime(std::clamp(m_fDayNow, 0.0f, 1.0f));
  m_Sky.SetColor(g_App.m_SceneLightColour);
}

void cGameScreen::RunFuel(float dt) {
  cMissionState& s = State();
  s.m_Fuel.m_Value.Set(IngameRules::BurnFuel(s.m_Fuel.m_Value.Get(), dt));
}

// Decides whether the helicopter is sent home. Low means strictly less than a fifteenth: with a
// maximum of 150, a value of 10 is not low yet and 9.9 is. A friend counts as lost when the list
// is shorter than m_iFriendCount, which is why RunConvoys lowers that number for a convoy that has
// arrived.
bool cGameScreen::IsHomeward() const {
  const cMissionState& s = State();
  return s.m_Fuel.m_Value.Get() < s.m_Fuel.m_Max.Get() / 15.0 ||
         s.m_PlayerEnergy.m_Value.Get() < s.m_PlayerEnergy.m_Max.Get() / 15.0 || m_bMissionAccomplished ||
         g_App.m_EntityLists.m_FriendList.m_List.GetSize() < m_iFriendCount;
}

void cGameScreen::ResetTurnFlag() { g_Rules.turn = IngameRules::cTurnState{}; }

// Works out the flight targets from the player's input first, then lets the homeward flight
// replace them, and only at the end hands them to the helicopter. The hand-over has to stay last,
// or the helicopter would fly on targets that are still to change.
void cGameScreen::RunFlightControl(float dt) {
  cMissionState& s = State();
  cInputManager& input = *g_App.m_Input;
  IngameRules::cFlightInput in;
  in.mouseFlight = m_bMouseFlight;
  in.mouseDX = input.GetMouseDeltaX();
  in.mouseDY = input.GetMouseDeltaY();
  for (int i = 0; i < 4; ++i) in.held[i] = input.GetAction(i, false, true, 0);
  IngameRules::cFlightTargets targets = IngameRules::FlightTargets(in, dt, m_fInputDelay, m_fPointerX, m_fPointerY);

  cRadioMessages& radio = Objects().m_Radio;
  // The latch lives in g_Rules because it has to outlast the frame. The random pick gives slot 6 +
  // 0..3, so one of slots 6 to 9.
  if (IngameRules::LowWarningDue(s.m_Fuel.m_Value.Get(), s.m_Fuel.m_Max.Get(), s.m_PlayerEnergy.m_Value.Get(),
                                 s.m_PlayerEnergy.m_Max.Get(), g_Rules.warningLatch))
    radio.Request(radio.m_Slots[kDestroyedSlot + crt_rand() % 4], 1.0f, 5);

  // Flying home with the work done, with the helicopter in trouble or
  // after losing a friend: the controls are taken away and the mission ends
  // on arrival over the start platform, won only when it was accomplished.
  // Short of fuel and nothing else, it is not home over the platform: the
  // controls stay the player's there, where the platform fills the tank.
  if (IsHomeward()) {
    g_Rules.turn.turn = true;
    if (m_pPlayer) {
      const bool armourLow = s.m_PlayerEnergy.m_Value.Get() < s.m_PlayerEnergy.m_Max.Get() / 15.0;
      const bool friendLost = g_App.m_EntityLists.m_FriendList.m_List.GetSize() < m_iFriendCount;
      const bool fuelAlone = !armourLow && !friendLost && !m_bMissionAccomplished;
      const VisVector_cl d = m_pPlayer->GetPosition() - g_StartPlatformPosition;
      // Only the offsets along the strip (y) and in height (z) count for the arrival; the depth x
      // plays no part. The result is m_bMissionAccomplished, so a flight home forced by low armour
      // or a lost friend ends as a defeat.
      if (IngameRules::ReturnHomeTargets(d.y, d.z, fuelAlone, targets)) EndMission(m_bMissionAccomplished);
    }
  } else {
    IngameRules::UpdateTurnFlag(g_Rules.turn, input.HasActionChanged(2), input.HasActionChanged(3), in.mouseDX,
                                g_App.m_Timer.GetTime());
  }
  // The helicopter scales what it is handed by its armour itself.
  if (cPlayerHelicopterEntity* heli = Helicopter(m_pPlayer)) {
    heli->PlayerArmorScale(targets.horizontal, targets.vertical);
    heli->SetTurnEnabled(g_Rules.turn.turn);
  }
}

// Moves the camera after the player in y, lays the shake over that place and remembers both
// positions: the base without the shake and the place really shown. The next call starts again
// from the base.
void cGameScreen::RunCamera(float dt) {
  VisContextCamera_cl* camera = g_App.m_pCamera;
  if (!camera || !m_pPlayer) return;
  cMissionObjects& objects = Objects();
  VisVector_cl c = camera->GetPosition();
  // The shake is laid over the place the camera follows to, not added to
  // it: left in, every shaken frame would be a random step that nothing
  // pulls back in height. A camera that something else has placed since
  // is taken where it stands.
  if (m_bCameraShown && c.x == m_vCameraShown.x && c.y == m_vCameraShown.y && c.z == m_vCameraShown.z)
    c = m_vCameraBase;
  bool end = false;
  const cPlayerHelicopterEntity* heli = Helicopter(m_pPlayer);
  VisBoundingBox_cl world;
  const float worldSizeY = WorldQueries::Get().WorldBox(world) ? world.m_vMax.y - world.m_vMin.y : 0.0f;
  c.y = IngameRules::CameraFollowY(c.y, m_pPlayer->GetPosition().y, heli ? heli->GetControlX() : 0.0f, IsHomeward(),
                                   worldSizeY, end);
  // The end of the camera's travel can finish the mission as well. RunFlightControl may have done
  // so already in the same frame; EndMission ignores the second call.
  if (end) EndMission(m_bMissionAccomplished);
  // The view runs along +x, tilted down by about one degree. It is set anew on each call, so a
  // rotation given to the camera elsewhere does not last.
  camera->GetRotationRef() = VisMath_cl::MatrixLookAt(VisVector_cl(0, 0, 0), VisVector_cl(1.0f, 0.0f, -0.018384678f));
  VisVector_cl shake(0, 0, 0);
  if (objects.m_fCameraShake > 0.0f) {
    cRandomGenerator& random = g_App.m_Random;
    // The shake fades by 1.25 per second and is cut to 2 at once. A shake of 5 at dt 0.016 becomes
    // min(4.98, 2) = 2, moves the picture by up to 20 units in y and z, and dies away in about 1.6
    // seconds.
    const float amount = std::min(objects.m_fCameraShake - 1.25f * dt, 2.0f);
    objects.m_fCameraShake = amount;
    shake.y = random.RandomFloat(-amount, amount) * 10.0f;
    shake.z = random.RandomFloat(-amount, amount) * 10.0f;
    cForceFeedback& ff = objects.m_ForceFeedback;
    ff.x += random.RandomFloat(-1, 1);
    ff.y += random.RandomFloat(-1, 1);
    ff.z += random.RandomFloat(-1, 1);
    ff.magnitude = 5.0f * amount;
  }
  camera->SetPosition(c + shake);
  m_vCameraBase = c;
  m_vCameraShown = camera->GetPosition();
  m_bCameraShown = true;
  // The backdrop scrolls with the camera, not with its shake.
  m_Sky.SetScroll(c.y - 1000000.0f);
}

// The fuel and armour part of IsHomeward alone. RunMachineGun uses it to hold fire, so the gun
// still works on the way home after a success or the loss of a friend.
bool cGameScreen::IsEmergency() const {
  const cMissionState& s = State();
  return s.m_Fuel.m_Value.Get() < s.m_Fuel.m_Max.Get() / 15.0 ||
         s.m_PlayerEnergy.m_Value.Get() < s.m_PlayerEnergy.m_Max.Get() / 15.0;
}

// Works out whether the gun fires in this frame, then compares that with g_Rules.gunFiring from
// the last one. The helicopter's gun and the force feedback are switched only when the two differ,
// while bullets leave in every second firing frame.
void cGameScreen::RunMachineGun(float dt, bool triggerHeld, bool triggerPressed) {
  cMissionState& s = State();
  cPlayerHelicopterEntity* heli = Helicopter(m_pPlayer);
  bool fire = triggerHeld;
  if (fire) {
    if (s.m_iWeaponKind == WEAPON_VULCAN) {
      // Ammunition goes by time: at 60 frames a second one frame costs 792 / 60 = 13.2 units. A
      // remainder of 5 still fires for one more frame and ends at 0, not below.
      const double left = s.m_VulcanAmmo.m_Value.Get();
      if (left > 0.0)
        s.m_VulcanAmmo.m_Value.Set(std::max(left - dt * kGunRate, 0.0));
      else
        s.m_iWeaponKind = WEAPON_MACHINE_GUN;  // the Vulcan is empty: back to the gun at once
    }
    // This is a separate test and not an else branch, so that in the frame in which the Vulcan is
    // found empty the machine gun takes over without a gap.
    if (s.m_iWeaponKind == WEAPON_MACHINE_GUN) {
      const double left = s.m_Ammo.m_Value.Get();
      fire = left > 0.0;
      if (fire) s.m_Ammo.m_Value.Set(std::max(left - dt * kGunRate, 0.0));
    }
  }
  if (IsEmergency()) fire = false;

  // The trigger was pressed but the gun cannot fire. The test needs the state of the last frame,
  // so it has to come before gunFiring is updated below.
  if (!g_Rules.gunFiring && triggerPressed && !fire && heli) heli->PlayGunRelease(crt_rand() % 3);

  if (fire != g_Rules.gunFiring) {
    if (fire && Counters().m_iPowerUpKind == 3) {
      // The air strike takes the place of the first shot.
      Counters().m_iPowerUpKind = 0;
      fire = false;
      LaunchAirStrike();
    }
    g_Rules.gunFiring = fire;
    if (heli) heli->SetMachineGun(fire);
    cForceFeedback& ff = Objects().m_ForceFeedback;
    if (fire) {
      ff.y += g_App.m_Random.RandomFloat(-1.0f, 1.0f);
      ff.magnitude = 1.0f;
    } else {
      g_App.m_Input->PlayForce(0, 0, 0, 0, 0);
    }
  }
  if (!fire) return;
  ++g_Rules.gunFrames;
  // Bullets are counted by frames while ammunition goes by time. At 60 frames a second that makes
  // 30 bullets a second; at 30 frames it makes 15 for the same ammunition.
  if (g_Rules.gunFrames % 2 == 0) FireBullet();
}

// Finds what one bullet strikes. The play field is a strip with depth along x, so the bullet is
// traced at many depths and may hit an object that is not level with the helicopter. An object
// with an entity gets the damage; otherwise a puff of smoke marks the place.
void cGameScreen::FireBullet() {
  if (!m_pPlayer) return;
  cWorldQueries& world = WorldQueries::Get();
  cRandomGenerator& random = g_App.m_Random;
  cMissionObjects& objects = Objects();
  VisVector_cl m, d;
  ++g_Rules.muzzleCounter;
  if (!IngameWorld::GunBarrel(m_pPlayer, g_Rules.muzzleCounter, m, d)) return;
  // The end point lies 5000 units along the barrel, and y is pushed 1000 further the way the shot
  // already goes. A shot with no y part is left alone.
  VisVector_cl e = m + d * 5000.0f;
  if (d.y != 0.0f) e.y -= d.y > 0.0f ? 1000.0f : -1000.0f;

  // Sweep the depth of the strip in front of the camera: the nearest placed
  // object hit wins; ground hits count only until an object is found.
  cTerrainObjectInstance* best = nullptr;
  float bestDistance = 100000000.0f;
  VisVector_cl impact(0, 0, 0), normal(0, 0, 0);
  // A hit without a normal moves the impact but keeps the normal found earlier, so the smoke still
  // has a direction to go in.
  auto take = [&impact, &normal](const VisTraceLineInfo_t& hit) {
    impact = hit.touchPoint;
    if (hit.normal.x != 0.0f || hit.normal.y != 0.0f || hit.normal.z != 0.0f) normal = hit.normal;
  };
  // Random steps of 20 to 30 over 1000 units make roughly 34 to 50 traces a bullet. The depths
  // differ from shot to shot, so a thin object missed by one bullet can be met by the next.
  for (float x = -1000.0f; x < 0.0f; x += static_cast<float>(random.RandomInt(20, 30))) {
    VisTraceLineInfo_t hit;
    cTerrainObjectInstance* instance = nullptr;
    world.TraceLine(VisVector_cl(x, m.y, m.z), VisVector_cl(x, e.y, e.z), kBulletTraceFlags, &hit, &instance);
    // Only objects lower bestDistance. A ground hit at 800 is noted, an object at 1200 still
    // replaces it because the limit is untouched, and a later ground hit at 300 is dropped since
    // an object has been found. Between two objects the nearer wins.
    if (!hit.detected || !(hit.distance < bestDistance) || (best && !instance)) continue;
    take(hit);
    if (instance) {
      best = instance;
      bestDistance = hit.distance;
    }
  }
  // Where the tracer shows the bullet going: to the object it struck, or
  // along its own barrel to the ground or the end of its reach. A ground
  // hit of the sweep at another depth (the hills at the back of the strip,
  // level with the muzzle) would draw it end-on to the camera, a dot.
  VisVector_cl aim = impact;
  if (!best) {
    VisTraceLineInfo_t hit;
    aim = VisVector_cl(m.x, e.y, e.z);
    world.TraceLine(m, aim, kBulletTraceFlags, &hit, nullptr);
    if (hit.detected) {
      take(hit);
      aim = hit.touchPoint;
    }
  }
  // An impact of exactly (0, 0, 0) stands for nothing hit. In that case the last impact position
  // is kept, while the aim for the tracer is updated regardless.
  const bool struck = impact.x != 0.0f || impact.y != 0.0f || impact.z != 0.0f;
  if (struck) objects.m_vBulletImpactPos = impact;
  objects.m_vBulletAimPos = aim;

  VisBaseEntity_cl* entity = best && best->GetEntity() ? best->GetEntity()->GetEngineEntity() : nullptr;
  if (entity) {
    const int kind = State().m_iWeaponKind;
    if (kind != WEAPON_MACHINE_GUN && kind != WEAPON_VULCAN) return;
    int damage = static_cast<int>(kind == WEAPON_MACHINE_GUN ? random.RandomInt(1, 2) : random.RandomInt(2, 3));
    // The multiplier counts only while the power-up time runs. It is 0 at other times, so using it
    // without this test would cancel all damage. With a multiplier of 4, a Vulcan hit of 3 becomes
    // 12.
    if (Counters().m_fPowerUpTimeLeft > 0.0f) damage *= Counters().m_iDamageMultiplier;
    entity->MessageFunction(OBJ_MSG_HIT, damage, static_cast<intptr_t>(static_cast<int>(impact.y)));
    return;
  }
  // The ground, or an object that is not there as an entity: a puff of smoke.
  if (!struck || !objects.m_pSmokePool) return;
  // The sideways scatter far outweighs a normal of length 1: (0, 0, 1) with 10 added becomes about
  // (0, 0.995, 0.0995). Most puffs therefore drift off to one side along y, starting 5 units clear
  // of the surface.
  normal.y += random.RandomFloat(-15.0f, 15.0f);
  normal.Normalize();
  if (g_MissionPools.m_pSmokePool) g_MissionPools.m_pSmokePool->Spawn(impact + normal * 5.0f, normal * 0.05f);
}

// Covers 3000 units to each side of the helicopter with a rocket every 200 to 300 units, which
// makes about 20 to 30. They start at a fixed height of 3000, not relative to the helicopter, and
// fall almost straight down.
void cGameScreen::LaunchAirStrike() {
  if (!m_pPlayer) return;
  cRandomGenerator& random = g_App.m_Random;
  const float y = m_pPlayer->GetPosition().y;
  for (float offset = -3000.0f; offset < 3000.0f; offset += static_cast<float>(random.RandomInt(200, 300))) {
    const float x = random.RandomFloat(-250.0f, -750.0f);
    VisVector_cl direction(random.RandomFloat(-0.1f, 0.1f), random.RandomFloat(-0.1f, 0.1f), -1.0f);
    direction.Normalize();
    LaunchStrikeRocket(VisVector_cl(x, y + offset, 3000.0f), direction);
  }
}

void cGameScreen::RunDebugOverlay(float dt) {
  // The high bit tells that Tab is down right now. The sums below grow only past this point, so
  // the average covers just the frames in which the overlay was shown.
  if (!g_App.m_bDebugMode || !(GetAsyncKeyState(kVkTab) & 0x8000)) return;
  g_Rules.overlayTimeSum += dt;
  g_Rules.overlayFrames += 1;
  char line[160];
  auto print = [&line](int y) { Vision::Message.Print(0, y, line); };
  std::snprintf(line, sizeof line, "TIME   ~ %05.03f", g_App.m_Timer.GetTime());
  print(0);
  std::snprintf(line, sizeof line, "DIFF   ~ %03.03f", static_cast<double>(dt));
  print(16);
  std::snprintf(line, sizeof line, "FPS    ~ %03.03f", dt > 0.0f ? 1.0 / dt : 0.0);
  print(32);
  const double average = g_Rules.overlayTimeSum / g_Rules.overlayFrames;
  std::snprintf(line, sizeof line, "AVGFPS - %03.03f", average > 0.0 ? 1.0 / average : 0.0);
  print(48);
  // Our renderers count no polygons.
  std::snprintf(line, sizeof line, "POLY   - %i", 0);
  print(96);
  const float playerY = m_pPlayer ? m_pPlayer->GetPosition().y : 0.0f;
  int y = 128;
  // The lambda moves y on by reference, so the second list starts below the first whatever its
  // length. Three primary targets end at 128 + 48 = 176 and put the next title at 208.
  auto targets = [&](const char* title, const cEntityList& list) {
    std::snprintf(line, sizeof line, "%s", title);
    print(y);
    for (cTerrainObjectInstance* record : list.Items()) {
      y += 16;
      // Cutting the name at 120 characters leaves room in the 160-byte line for the distance,
      // which would otherwise be the part lost with a long name.
      std::snprintf(line, sizeof line, "%.120s - %i", record->GetName().c_str(),
                    static_cast<int>(playerY - record->GetPosition().y));
      print(y);
    }
  };
  cEntityLists& lists = g_App.m_EntityLists;
  targets("<primary objectives>", lists.m_PrimaryTargetList.m_List);
  y += 32;
  targets("<secondary objectives>", lists.m_SecondaryTargetList.m_List);
}

void cGameScreen::RunForceFeedback(float dt) {
  cForceFeedback& ff = Objects().m_ForceFeedback;
  if (!(ff.magnitude > 0.0f) || !g_App.m_bControlEnableForceFeedback) return;
  g_App.m_Input->PlayForce(ff.x, ff.y, ff.z, ff.magnitude * 5.0f, dt * 15.0f);
  // The pushes of the camera shake and the gun are added up in this record. Clearing it after
  // playing makes the next frame's sum start from nothing.
  ff = cForceFeedback{};
}

void cGameScreen::RunRockets() {
  cMissionState& s = State();
  if (g_App.m_Input->HasActionChanged(5) && s.m_Rockets.m_Value.Get() > 0) {
    s.m_Rockets.m_Value.Subtract(1.0);
    if (cPlayerHelicopterEntity* heli = Helicopter(m_pPlayer)) heli->FireRocket();
  }
}

void cGameScreen::RunWinch() {
  cMissionState& s = State();
  cInputManager& input = *g_App.m_Input;
  cPlayerHelicopterEntity* heli = Helicopter(m_pPlayer);
  // The type name of the load decides what the winch may do; with nothing on the hook an empty
  // name is passed.
  const VisBaseEntity_cl* held = heli ? heli->GetWinchTarget() : nullptr;
  // The same conditions as IsHomeward except for the lost friend, which does not restrict the
  // winch.
  const bool lowOrDone = s.m_Fuel.m_Value.Get() < s.m_Fuel.m_Max.Get() / 15.0 ||
                         s.m_PlayerEnergy.m_Value.Get() < s.m_PlayerEnergy.m_Max.Get() / 15.0 || m_bMissionAccomplished;
  const IngameRules::cWinchCommand winch =
      IngameRules::WinchCommand(input.GetAction(6, false, true, 0) > 0.1f, input.GetAction(7, false, true, 0) > 0.1f,
                                input.HasActionChanged(8), held ? held->GetTypeName() : std::string(), lowOrDone);
  // A helicopter without a winch ignores the command.
  if (heli) {
    heli->SetWinchSpeed(static_cast<float>(winch.direction));
    heli->SetWinchRelease(winch.release);
  }
}

// ---- Convoys, radar, target-count radio ------------------------------------

void cGameScreen::RunConvoys() {
  cEntityLists& lists = g_App.m_EntityLists;
  m_fNearestConvoyDistance = 99999.0f;
  // A copy: a friendly convoy's message may change the lists.
  const std::vector<cTerrainObjectInstance*> convoys = lists.m_ConvoyList.m_List.Items();
  for (cTerrainObjectInstance* convoy : convoys) {
    // The check below needs an entity for the position and the type, so a convoy that has none yet
    // is given one here. If that fails it is skipped for this frame.
    if (!convoy->GetEntity()) convoy->Realize();
    auto* entity = dynamic_cast<VisBaseEntity_cl*>(convoy->GetEntity());
    if (!entity) continue;
    const bool friendly = entity->GetTypeName() == "cFriendConvoyEntity";
    const VisVector_cl c = entity->GetPosition();
    bool arrived = false;
    for (cTerrainObjectInstance* bridge : lists.m_BridgeList.m_List.Items()) {
      // A convoy that has arrived is out of play: a second bridge within
      // reach must not count it again.
      if (arrived) break;
      const VisVector_cl& b = bridge->GetPosition();
      switch (IngameRules::CheckConvoyAtBridge(c.x, c.y, c.z, b.x, b.y, b.z, friendly, m_fNearestConvoyDistance)) {
        case IngameRules::CONVOY_FRIEND_ARRIVED: {
          // The break below leaves only the switch, not the loop over the bridges; this flag is
          // what stops that loop on its next turn.
          arrived = true;
          m_bObjectivesPending = true;
          // The expected number of friends falls together with the arrival. Otherwise IsHomeward
          // would take the convoy's absence from the friend list for a loss and send the
          // helicopter home.
          m_iFriendCount -= 1;
          char extra[64];
          std::snprintf(extra, sizeof extra, "convoyX=%.1f convoyY=%.1f", static_cast<double>(c.x),
                        static_cast<double>(c.y));
          WriteStateLine("arrive", -1, extra);
          entity->MessageFunction(OBJ_MSG_DEACTIVATE, 0, 0);
          break;
        }
        case IngameRules::CONVOY_ENEMY_AT_BRIDGE: EndMission(false); break;
        case IngameRules::CONVOY_FAR: break;
      }
    }
  }
}

void cGameScreen::UpdateRadar() {
  cEntityLists& lists = g_App.m_EntityLists;
  IngameRules::cRadarInput in;
  if (g_App.m_pCamera) {
    const VisVector_cl& c = g_App.m_pCamera->GetPosition();
    in.cameraX = c.x;
    in.cameraY = c.y;
  }
  if (m_pPlayer) {
    in.hasPlayer = true;
    in.playerY = m_pPlayer->GetPosition().y;
    in.playerZ = m_pPlayer->GetPosition().z;
  }
  // Without a loaded terrain the radar reads heights and water of 0.
  cWorldQueries& world = WorldQueries::Get();
  float water = 0.0f;
  in.waterHeight = world.WaterHeight(water) ? water : 0.0f;
  in.terrainHeight = [&world](float x, float y) {
    float height = 0.0f;
    return world.TerrainHeight(x, y, height) ? height : 0.0f;
  };
  // The radar input points into the live lists instead of copying them. They must not change while
  // the blips are built and drawn, which is why vanished enemies are gathered in gone and removed
  // after the loop.
  in.enemies = &lists.m_EnemyList.m_List.Items();
  in.platforms = &lists.m_PlatformList.m_List.Items();
  in.hostages = &lists.m_HostageList.m_List.Items();
  IngameRules::BuildRadarBlips(in, m_RadarBlips);

  std::vector<cTerrainObjectInstance*> gone;
  for (int i = 0; i < kRadarSprites; ++i) {
    cSpriteSheet* sprite = m_pRadarSprites[i];
    if (!sprite) continue;
    const bool isBlip = i < static_cast<int>(m_RadarBlips.size());
    if (isBlip) {
      const IngameRules::cRadarBlip& blip = m_RadarBlips[static_cast<size_t>(i)];
      float x = 0, y = 0, w = 0, h = 0;
      IngameRules::RadarBlipPoint(blip, m_RadarRect, x, y);
      // The frame is set before the size is read because it may change the size, and the size is
      // needed to centre the blip: at x 100 a sprite 8 wide starts at 96.
      sprite->SetFrame(blip.kind, true);
      sprite->GetSize(w, h);
      sprite->SetPosition(x - w / 2, y - h / 2);
      if (IngameRules::RadarBlipTracksEntity(blip)) {
        if (blip.instance->GetEntity())
          sprite->SetVisible(true);
        else if (blip.kind != IngameRules::BLIP_HOSTAGE)
          gone.push_back(blip.instance);
        continue;
      }
    }
    sprite->SetVisible(isBlip);
  }
  // An enemy near the helicopter without an entity is gone for good. A
  // hostage without one is only out of sight (or carried): the hostage list
  // counts who can still be rescued and stays as it is.
  for (cTerrainObjectInstance* record : gone) lists.m_EnemyList.Remove(record);
}

void cGameScreen::RunTargetCountRadio() {
  cEntityLists& lists = g_App.m_EntityLists;
  const int n = lists.m_PrimaryTargetList.m_List.GetSize() + lists.m_SecondaryTargetList.m_List.GetSize();
  if (n == m_iTargetCount) return;
  // The new count is stored before the 5-second check, so a change is looked at once only. If one
  // target falls 3 seconds after another, the second change is passed over and not announced
  // later.
  m_iTargetCount = n;
  const double now = g_App.m_Timer.GetTime();
  if (now - g_Rules.lastTargetRadio <= 5.0) return;
  g_Rules.lastTargetRadio = now;
  const int sub = CurrentSubIndex();
  if (lists.m_PrimaryTargetList.m_List.GetSize() == 0 && Counters().m_iHostagesOnBoard == 0 &&
      Counters().m_iHostagesRescued[sub] >= m_iHostagesRequired[sub] && lists.m_HostageList.m_List.GetSize() == 0)
    PlaySound(m_Sounds[SND_MISSION_ACCOMPLISHED]);
}

// ---- Pause request and menu input ------------------------------------------

void cGameScreen::RunPauseRequest() {
  // A page already waiting, such as the briefing between submissions, is not replaced by the pause
  // menu.
  if (!g_App.m_Input->HasActionChanged(9) || m_pPendingPage) return;
  // The page opens once the HUD's messages are gone.
  m_fPageCountdown = 0.0f;
  m_pPendingPage = "menu";
}

// Serves the open page from keys and mouse. The keys move the focus first; the pointer takes over
// only when it moves or a mouse button changes.
void cGameScreen::HandleInput(float) {
  // The game clock is already stopped by the open page.
  if (!m_pGui) return;
  cMenuInputFrame input = ReadMenuInput();
  m_PageKeys.Filter(input, m_pGui->GetActive());
  bool press[4];
  float held[4];
  for (int i = 0; i < 4; ++i) {
    press[i] = input.m_bPressed[i];
    held[i] = input.m_fHeld[i];
  }
  const bool activate = input.m_bPressed[4] || input.m_bPressed[5];
  IngameRules::FilterMenuPresses(press, held);
  if (press[0]) m_pGui->NavigateUp();
  if (press[1]) m_pGui->NavigateDown();
  if (press[2]) m_pGui->NavigateLeft();
  if (press[3]) m_pGui->NavigateRight();
  const std::uint32_t buttons = static_cast<std::uint32_t>(input.m_iMouseButtons);
  // With the left button down the press is left to OnMouse, so one click does not activate the
  // focused button and the one under the pointer together.
  if (activate && !(buttons & 1)) m_pGui->Activate();

  const float dx = input.m_fMouseDX;
  const float dy = input.m_fMouseDY;
  const bool moved = dx != 0.0f || dy != 0.0f;
  // A press that has just activated a button ends here unless the mouse moved as well, so it is
  // not passed on a second time as a click.
  if (!moved && (buttons == m_iMenuButtons || activate)) return;
  if (m_pCursor && !m_pCursor->IsVisible()) {
    m_pGui->FocusByName(nullptr);
    m_pCursor->SetVisible(true);
  }
  if (moved) {
    // The first move hands the menu to the pointer: the button the keys
    // had highlighted is let go, so a fire press no longer activates it.
    if (!m_bCursorActive && g_guiFocusedElement) {
      cGuiElement* focused = g_guiFocusedElement;
      // The global is cleared before the element is told, so that it no longer counts as focused
      // while it refreshes itself.
      g_guiFocusedElement = nullptr;
      focused->OnFocusLost();
      focused->Refresh();
    }
    m_bCursorActive = true;
    m_fPointerX = std::clamp(m_fPointerX + dx, 0.0f, static_cast<float>(g_App.m_iDisplayWidth));
    m_fPointerY = std::clamp(m_fPointerY + dy, 0.0f, static_cast<float>(g_App.m_iDisplayHeight));
  }
  if (m_pCursor) m_pCursor->SetPos(m_fPointerX, m_fPointerY);
  m_iMenuButtons = buttons;
  m_pGui->OnMouse(m_fPointerX, m_fPointerY, buttons);
}

// ---- Objectives, completion, end -------------------------------------------

void cGameScreen::RunObjectives() {
  if (!m_bObjectivesPending || m_bMissionEnded) return;
  cMissionDescription* d = Description();
  if (!d) return;
  cEntityLists& lists = g_App.m_EntityLists;
  const int sub = CurrentSubIndex();
  const bool returnHome = d->m_SubMissions[sub].m_Tags[MISSION_TAG_RETURNHOME] != 0;
  auto distanceHome = [this]() {
    // Without a helicopter the distance is 0, which counts as being home.
    if (!m_pPlayer) return 0.0f;
    const VisVector_cl d = m_pPlayer->GetPosition() - g_StartPlatformPosition;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  };

  if (!m_bPrimaryDone) {
    // The secondary objective is judged only until the primary one is met, and before it, so both
    // can be met in one frame. A mission without secondary targets has an empty list and gets the
    // 100 points on the first pass.
    if (!m_bSecondaryDone && !Counters().m_bSecondaryFailed) {
      m_bSecondaryDone = lists.m_SecondaryTargetList.m_List.GetSize() == 0;
      if (m_bSecondaryDone) {
        Counters().m_iScore = AddToScore(Counters().m_iScore, 100);
        ShowRuleMessage(1123, 5.0f);
      }
    }
    if (Counters().m_bPrimaryFailed) {
      EndMission(false);
      return;
    }
    m_bPrimaryDone = IngameRules::PrimaryObjectiveMet(
        lists.m_PrimaryTargetList.m_List.GetSize(), lists.m_HostageList.m_List.GetSize(), Counters().m_iHostagesOnBoard,
        Counters().m_iHostagesRescued[sub], m_iHostagesRequired[sub]);
    if (m_bPrimaryDone) {
      Counters().m_iScore = AddToScore(Counters().m_iScore, 250);
      ShowRuleMessage(1122, 5.0f);
      if (returnHome && distanceHome() > 480.0f) ShowRuleMessage(1142, 5.0f);
    }
  }
  if (!m_bPrimaryDone) return;

  if (returnHome) {
    if (!(distanceHome() <= 500.0f)) return;
    if (!m_bCompletionWritten) PlaySound(m_Sounds[SND_MISSION_ACCOMPLISHED]);
  }
  if (lists.m_PrimaryTargetList.m_Companion.GetSize() > 0 || lists.m_SecondaryTargetList.m_Companion.GetSize() > 0) {
    // The briefing may wait for several frames while this line is reached again and again. The
    // check for a pending page keeps the 500 points from being added in each of them.
    if (!m_pPendingPage && sub == 0) BeginSubmissionSwitch();
    return;
  }
  // Completion waits until the messages have gone, because it sends the helicopter home through
  // IsHomeward.
  if (m_Messages.empty()) CompleteMission();
}

// Records the success but does not end the mission. Setting m_bMissionAccomplished makes
// IsHomeward true, RunFlightControl then flies to the start platform, and the arrival there calls
// EndMission with a win.
void cGameScreen::CompleteMission() {
  // The entries are the same every time, so they are written (and the
  // follow missions read) only once per mission.
  if (m_bCompletionWritten) return;
  cMissionDescription* d = Description();
  if (!d) return;
  m_iCompletionCount = IngameRules::WriteCompletion(
      *g_App.m_SaveGame, m_szMissionFileName, *d, [](const char* name, cMissionDescription& out) {
        return out.Load(InstallPath((std::string("campaign/") + name).c_str()));
      });
  m_bCompletionWritten = true;
  m_bMissionAccomplished = true;
}

// The one way out of a mission, won or lost. It collects the figures, lets ApplyMissionEnd work on
// a copy of the campaign totals, writes them back and queues the result screen with the code it
// got.
void cGameScreen::EndMission(bool won) {
  // Several end conditions can meet in one frame; the campaign changes
  // (a life, the score, the play time) apply once.
  if (m_bMissionEnded) return;
  m_bMissionEnded = true;
  m_bObjectivesPending = false;
  cCampaignState& campaign = g_App.m_SaveGame->State();
  const cMissionState& s = State();
  IngameRules::cEndInputs in;
  in.won = won;
  in.secondaryDone = m_bSecondaryDone;
  in.playTime = m_fPlayTime;
  in.score = Counters().m_iScore;
  in.missionTimeLeft = Counters().m_fMissionTimeLeft;
  in.armor = s.m_PlayerEnergy.m_Value.Get();
  in.armorMax = s.m_PlayerEnergy.m_Max.Get();
  const int sub = CurrentSubIndex();
  in.rescued = Counters().m_iHostagesRescued[sub];
  in.required = m_iHostagesRequired[sub];
  IngameRules::cCampaignTotals totals{campaign.m_iLives, campaign.m_iPlayTime, campaign.m_iScore};
  const int code = IngameRules::ApplyMissionEnd(in, totals);
  campaign.m_iLives = totals.lives;
  campaign.m_iPlayTime = totals.playTime;
  campaign.m_iScore = totals.score;
  const cMissionDescription* d = Description();
  const char* helicopter = d ? d->m_SubMissions[sub].m_szHelicopter : "";
  WriteStateLine("end", code);
  Vision::Error.Log(
      ("Mission \"" + std::string(m_szMissionFileName) + "\" ended with result " + std::to_string(code)).c_str());
  SetNext(new cResultScreen(code, helicopter));
}
