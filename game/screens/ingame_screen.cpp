#include "game/screens/ingame_screen.h"

#include "game/player/player_helicopter.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include "game/actors/bridge.h"
#include "game/actors/combat_log.h"
#include "game/actors/playfield.h"
#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/app/resources.h"
#include "game/app/audio/music_player.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/input/input_manager.h"
#include "game/app/scripts/script_host.h"
#include "game/entities/entity_classes.h"
#include "game/entities/terrain_object_instance.h"
#include "game/entities/world_queries.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_toolkit.h"
#include "game/gui/sprite_sheet.h"
#include "game/player/particle_pools.h"
#include "game/screens/campaign_name.h"
#include "game/screens/ingame_local.h"
#include "game/screens/ingame_world.h"
#include "game/screens/loading_overlay.h"
#include "game/screens/menu_screen.h"
#include "game/screens/mission_description.h"
#include "game/screens/save_game_record.h"
#include "platform/base/case_fold.h"
#include "platform/base/load_phases.h"
#include "platform/engine/model.h"
#include "platform/engine/particle_group.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/texture.h"
#include "platform/engine/services.h"
#include "platform/engine/video.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"
#include "plugins/api/sound_interface.h"

namespace {

// The class of a polymorphic object as the source names it.
std::string TypeName(const VisParticleGroup_cl& group) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(group).name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? name.get() : typeid(group).name();
}

constexpr int kMenuWidth = 1024;
constexpr int kMenuHeight = 768;
constexpr int kMessageFontCapacity = 16;

bool IsBlackhawk(const char* helicopter) { return strcasecmp(helicopter, "blackhawk") == 0; }

// A clock time as a fraction of the day; false for hours of 24 or more or
// minutes above 60, which leave the caller's value as it was.
bool DayFraction(const cMissionClock& clock, float& out) {
  const int hours = clock.m_Hours.Get();
  const int minutes = clock.m_Minutes.Get();
  if (hours < 0 || hours >= 24 || minutes < 0 || minutes > 60) return false;
  out = static_cast<float>(hours * 60 + minutes) / 1440.0f;
  return true;
}

// A screen mask of a texture below the installation folder, in its own
// size; none when the texture cannot be had.
VisScreenMask_cl* CreateMask(const char* name) {
  const std::string file = ResolveTextureFile(InstallPath(name));
  return ::CreateScreenMask(file.c_str(), 0, 0);
}

}  // namespace

using namespace ingame_local;

cGameScreen::cGameScreen(const char* campaignName) {
  cMissionState& state = State();
  delete state.m_pMissionDescription;
  state.m_pMissionDescription = nullptr;
  const char* name = campaignName ? campaignName : "";
  if (IsSafeCampaignName(name) && *name) {
    const std::string path = InstallPath((std::string("campaign/") + name + ".xml").c_str());
    state.m_pMissionDescription = new cMissionDescription(path.c_str());
  } else {
    // A name that could reach outside campaign/ is never opened; the
    // screen holds an empty description, which Enter refuses.
    state.m_pMissionDescription = new cMissionDescription();
    state.m_pMissionDescription->Load(nullptr);
  }
  state.m_iCurrentSubMission = 0;
  std::snprintf(m_szMissionFileName, sizeof m_szMissionFileName, "%s.xml", name);
}

namespace {
// The mission whose fight's deaths make state lines: from the start of its
// Enter to its Leave.
cGameScreen* g_pHearingKills = nullptr;
}  // namespace

void cGameScreen::NoteKill(const char* className) {
  if (g_pHearingKills) g_pHearingKills->WriteStateLine(("kill:" + std::string(className ? className : "")).c_str());
}

cGameScreen::~cGameScreen() {
  if (g_pHearingKills == this) g_pHearingKills = nullptr;
  // A screen deleted without Leave still gives back what it holds itself.
  delete m_pLoadingOverlay;
  m_pLoadingOverlay = nullptr;
  ReleaseGui();
  ReleaseRadarSprites();
  ReleaseMenuBackground();
}

void cGameScreen::ReleaseGui() {
  for (Message& m : m_Messages)
    if (m_pMessageFont) m_pMessageFont->DestroyText(m.text);
  m_Messages.clear();
  delete m_pMessageFont;
  m_pMessageFont = nullptr;
  delete m_pCursor;
  m_pCursor = nullptr;
  m_pRocketIcon = m_pGunIcon = m_pCrewIcon = m_pCrewWarnIcon = nullptr;
  for (std::vector<cGuiElement*>& bars : m_Bars) bars.clear();
  m_pCrewLabel = m_pScoreLabel = m_pTimeLabel = nullptr;
  m_pTruckBackground = m_pTruckNormal = m_pTruckHurry = m_pBossBackground = m_pBossEnergy = nullptr;
  m_pRadarBlip = m_pRadarWarning = m_pFuelIcon = m_pHeliIcon = m_pHeliHitIcon = nullptr;
  m_pPowerUpBackLeft = m_pPowerUpBackRight = m_pPowerUpDisplay = m_pBottomBack = nullptr;
  delete m_pGui;
  m_pGui = nullptr;
}

void cGameScreen::ReleaseRadarSprites() {
  for (cSpriteSheet*& sprite : m_pRadarSprites) {
    delete sprite;
    sprite = nullptr;
  }
}

void cGameScreen::OnEngineEvent(int, float) {
  g_MusicPlayer.Update(0.01f);
  if (g_App.m_pSoundInterface) g_App.m_pSoundInterface->Update();
  if (m_pLoadingOverlay) m_pLoadingOverlay->Draw(-1.0f);
}

cGameScreen* cGameScreen::Running() { return dynamic_cast<cGameScreen*>(ActiveScreen); }

cPlayerHelicopterEntity* cGameScreen::RunningHelicopter() {
  cGameScreen* game = Running();
  return game ? dynamic_cast<cPlayerHelicopterEntity*>(game->GetPlayer()) : nullptr;
}

cMissionCounters& cGameScreen::Counters() { return Objects().m_Counters; }

bool cGameScreen::Enter() {
  const load_phases::LoadRecord loadRecord;
  m_bEntered = false;
  // The counters start at nothing, even for a mission refused below; the
  // mission before has been left by now.
  Counters() = cMissionCounters{};
  const auto loadStart = std::chrono::steady_clock::now();
  // Entity numbers only grow, so whatever is made from here on is this
  // mission's.
  const auto& table = Vision::Game.GetEntities();
  m_iFirstMissionEntity = table.empty() ? 0 : table.back()->GetNumber() + 1;

  // No mission to run: back to the mission map, the campaign untouched.
  cMissionDescription* description = Description();
  if (!description || description->IsEmpty()) return RefuseEnter();
  const cMissionDescription& d = *description;

  ChangeToMissionVideoMode();
  LoadMissionAssets(d);
  ResetMissionState();
  LoadScreenSounds();
  ClearPreviousMission();

  // The glow view.
  if (g_App.m_bGraphicUseBloom && !g_App.m_pSceneView)
    g_App.m_pSceneView = IngameWorld::CreateSceneView(4, 0.3f, 0.25f, 5.0f, 4.0f);

  // The message font; nothing more without a world.
  LoadMessageFont();
  if (!LoadWorld(d)) return false;
  SplitListsAndCountObjectives(d);
  // Carriers take what touches them.
  LinkCarriers();
  // The cube map sees the new world.
  if (m_pCubeMap) IngameWorld::ReinitCubeMap(m_pCubeMap);

  BuildHud();
  // The standard shaders.
  Vision::Shaders.LoadShaderFXLibFile("gfx/shader/standard", 1);
  CreateMissionPools();
  // The sky backdrop behind the scene.
  SetupSky();
  CreatePlayerAndCamera(d);
  StartClocksAndSound(d);
  m_bEntered = true;
  // The engine log says which mission ran, for reading a run back.
  Vision::Error.Log(("Mission \"" + std::string(m_szMissionFileName) + "\" started").c_str());
  m_fLoadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();
  WriteStateLine("start");
  return true;
}

bool cGameScreen::RefuseEnter() {
  SetNext(new cMenuScreen(true));
  return false;
}

void cGameScreen::ChangeToMissionVideoMode() {
  // Music out; the mission's own video mode.
  g_MusicPlayer.FadeOutAll(2.0f);
  if (g_App.m_iDisplayWidth == kMenuWidth && g_App.m_iDisplayHeight == kMenuHeight) return;
  Vision::Video.ChangeScreenResolution(g_App.m_iDisplayWidth, g_App.m_iDisplayHeight);
  // Before a video mode is open the engine reports 0 x 0, which must not
  // end up in the options.
  if (Vision::Video.GetScreenWidth() > 0 && Vision::Video.GetScreenHeight() > 0) {
    g_App.m_iDisplayWidth = Vision::Video.GetScreenWidth();
    g_App.m_iDisplayHeight = Vision::Video.GetScreenHeight();
  }
}

void cGameScreen::LoadMissionAssets(const cMissionDescription& d) {
  // Something to look at while loading.
  m_pLoadingOverlay = new cLoadingOverlay();
  m_pLoadingOverlay->Draw(0.0f);

  // The atmosphere loop.
  m_AtmoSlot = cEffectHandle(g_EffectLibrary, -1);
  if (d.m_szAtmo[0]) {
    // The effect library looks below sfx/effects/; the atmosphere loop is
    // sfx/music followed directly by the atmo text.
    const std::string name = std::string("../music") + d.m_szAtmo;
    m_AtmoSlot = g_EffectLibrary.GetEffect(name.c_str(), 6, 1);
  }

  // Cube map, clock stopped for loading, the light.
  m_pCubeMap = IngameWorld::FindCubeMap();
  g_App.m_Timer.Pause();
  IngameWorld::StartLight(InstallPath("gfx/shader/directional"));
}

void cGameScreen::ResetMissionState() {
  cMissionObjects& objects = Objects();
  objects.m_ForceFeedback = cForceFeedback{};
  objects.m_iEffectSpawnCount = 0;
  for (VisScreenMask_cl*& marker : objects.m_pMarkers) marker = nullptr;
  objects.m_iMarkersUsed = 0;
  m_fPageCountdown = 0.0f;
  m_pPendingPage = nullptr;
  m_bMenuOpen = false;
  m_fInputDelay = 0.0f;
  m_bCursorActive = false;
  m_bMouseFlight = false;
  m_fPointerX = m_fPointerY = 0.0f;
  for (Message& m : m_Messages)
    if (m_pMessageFont) m_pMessageFont->DestroyText(m.text);
  m_Messages.clear();
  delete m_pMessageFont;
  m_pMessageFont = nullptr;
  State().ClearUpToCampaignName();
  m_pPlayer = nullptr;
  m_bObjectivesPending = m_bPrimaryDone = m_bSecondaryDone = false;
  Counters().m_bPrimaryFailed = Counters().m_bSecondaryFailed = m_bMissionAccomplished = false;
  m_fPlayTime = 0.0f;
  Counters().m_iScore = 0;
  Counters().m_iHostagesOnBoard = 0;
  for (int i = 0; i < 2; ++i) Counters().m_iHostagesRescued[i] = m_iHostagesRequired[i] = 0, m_iHostageCount[i] = 0;
  m_iTargetCount = m_iFriendCount = 0;
  m_fNearestConvoyDistance = 0.0f;
  m_ConvoyHeadings.clear();
  m_iBridgesDownWritten = 0;
  Counters().m_iPowerUpKind = 0;
  Counters().m_fPowerUpDuration = Counters().m_fPowerUpTimeLeft = 0.0f;
  Counters().m_iDamageMultiplier = 0;
  m_bMissionEnded = false;
  m_bCompletionWritten = false;
  m_iCompletionCount = -1;
  m_RadarBlips.clear();
}

void cGameScreen::LoadScreenSounds() {
  static const char* const kSoundNames[SND_COUNT] = {
      "hit_small_01", "hit_small_02", "hit_small_03",   "radio/target_eliminated", "radio/mission_accomplished",
      "radar",        "fuel",         "menu/mouseover", "menu/mousedown"};
  static const unsigned kSoundGroups[SND_COUNT] = {4, 4, 4, 0, 0, 4, 4, 0, 0};
  static const int kSoundVoices[SND_COUNT] = {4, 4, 4, 1, 1, 4, 4, 16, 4};
  static const int kLoadOrder[SND_COUNT] = {
      SND_HIT1,      SND_HIT2,     SND_HIT3, SND_RADAR, SND_FUEL, SND_TARGET_ELIMINATED, SND_MISSION_ACCOMPLISHED,
      SND_MOUSEOVER, SND_MOUSEDOWN};
  for (int i : kLoadOrder) m_Sounds[i] = g_EffectLibrary.GetEffect(kSoundNames[i], kSoundGroups[i], kSoundVoices[i]);
}

void cGameScreen::ClearPreviousMission() {
  // Lists and statics of the previous mission.
  g_App.m_EntityLists.ClearAll();
  cBarrierEntity::ClearBarriers();
  cCarBarrierEntity::ClearCarBarriers();
  cBorderEntity::ClearBorders();
  // The start platform's position stays as the last mission left it until
  // a start platform of this one sets it.
  // The fight's tally starts afresh; each enemy that dies leaves a line.
  CombatLog::Clear();
  g_pHearingKills = this;
}

bool cGameScreen::LoadWorld(const cMissionDescription& d) {
  if (!IngameWorld::HasWorldManager()) {
    AbandonEnter();
    return RefuseEnter();
  }

  // Depth shadows.
  IngameWorld::SetDepthShadowEnabled(g_App.m_iGraphicShadowType > 0,
                                     g_App.m_iGraphicShadowDetail<1, false, g_App.m_iGraphicShadowDetail> 1);

  // A mission on an empty world cannot be played or won, so a terrain
  // that does not load stops the mission with a clear error.
  IngameWorld::SetTerrainNoGroundFog(std::fabs(d.m_fGroundFog) < 1.0f);
  const std::string terrain = InstallPath((std::string("gfx/terrain/") + d.m_szMap).c_str());
  std::string terrainError;
  if (!IngameWorld::LoadTerrain(terrain, terrainError)) {
    std::string text = "The mission \"" + std::string(m_szMissionFileName) + "\" cannot start: its terrain \"" +
                       d.m_szMap + "\" could not be loaded";
    if (!terrainError.empty()) text += " (" + terrainError + ")";
    text += ".";
    ShowErrorBox(text.c_str());
    AbandonEnter();
    // The player goes back to the mission map with the campaign as it was
    // and can choose again.
    return RefuseEnter();
  }

  // The screen sets the day time itself every frame.
  IngameWorld::TimeOfDayInit();
  IngameWorld::SetTimeOfDaySpeed(0.0f);
  return true;
}

void cGameScreen::SplitListsAndCountObjectives(const cMissionDescription& d) {
  // The current submission plays between the borders.
  cEntityLists& lists = g_App.m_EntityLists;
  for (cEntityListPair* pair : {&lists.m_EnemyList, &lists.m_PlatformList, &lists.m_HostageList, &lists.m_PowerUpList,
                                &lists.m_PrimaryTargetList, &lists.m_SecondaryTargetList, &lists.m_FriendList,
                                &lists.m_DestroyableList, &lists.m_SmokeOnHitList})
    SplitEntityListByBorders(*pair);

  // Hostages per submission and how many must be rescued.
  m_iHostageCount[0] = lists.m_HostageList.m_List.GetSize();
  m_iHostageCount[1] = lists.m_HostageList.m_Companion.GetSize();
  for (int i = 0; i < 2; ++i)
    m_iHostagesRequired[i] =
        static_cast<std::uint32_t>(static_cast<int>(m_iHostageCount[i] * d.m_SubMissions[i].m_fRescue));

  // Objectives.
  m_bPrimaryDone = lists.m_PrimaryTargetList.m_List.GetSize() == 0 && m_iHostagesRequired[0] == 0;
  m_bSecondaryDone = lists.m_SecondaryTargetList.m_List.GetSize() == 0;
  Counters().m_bPrimaryFailed = Counters().m_bSecondaryFailed = false;
  m_bObjectivesPending = !(m_bPrimaryDone && m_bSecondaryDone);
}

void cGameScreen::BuildHud() {
  // Screen files and the HUD elements used here.
  m_pGui = new cGuiManager();
  for (const char* file :
       {"gfx/screens/ingame/screen.xml", "gfx/screens/ingame/hud.xml", "gfx/screens/menu/briefing.xml"})
    m_pGui->Load(InstallPath(file));
  m_iShownScore = 0;
  m_fConvoyMaxDistance = 0.0f;
  SetupHud();
  SetupPages();

  // Cursor, mouse flight, markers, radar sprites.
  m_pCursor = CreateMask("gfx/screens/c_normal");
  if (m_pCursor) m_pCursor->SetVisible(false);
  cInputManager& input = *g_App.m_Input;
  cInputDevice* mouse = input.GetSelectedMouseDevice();
  for (int i = 0; mouse && i < 64; ++i) {
    const cInputDeviceRecord& record = input.GetDeviceRecord(i);
    if (record.m_pDevice == mouse) {
      m_bMouseFlight = record.m_bEnabled != 0;
      break;
    }
  }
  for (VisScreenMask_cl*& marker : Objects().m_pMarkers) {
    marker = CreateMask("gfx/marker");
    if (marker) marker->SetVisible(false);
  }
  for (cSpriteSheet*& sprite : m_pRadarSprites) {
    sprite = new cSpriteSheet("gfx/screens/ingame/map");
    float w = 0, h = 0;
    sprite->GetSize(w, h);
    sprite->SetSize(w / 2, h / 2);
    sprite->SetVisible(true);
  }
}

cParticlePool* cGameScreen::GetPool(int kind) const {
  return kind >= 0 && kind < kPools ? g_MissionPools.Get(kind) : nullptr;
}
cParticlePool* cGameScreen::GetGroundFogPool() const { return g_MissionPools.m_pGroundFogPool; }

void cGameScreen::CreatePlayerAndCamera(const cMissionDescription& d) {
  // Gauges, player and the HUD icons that follow from them.
  const cSubMission& sub = CurrentSub(d);
  SetupSubmissionGauges(sub, false);
  CreatePlayer(sub);
  if (m_pRocketIcon) m_pRocketIcon->SetVisible(State().m_Rockets.m_Value.Get() > 0);
  ShowPlayerEquipment();
  if (m_pCrewIcon) m_pCrewIcon->SetVisible(m_iHostagesRequired[0] == 0 && m_iHostageCount[0] > 0);
  if (m_pCrewWarnIcon) m_pCrewWarnIcon->SetVisible(m_iHostagesRequired[0] > 0);

  // Score, and what entities reach through the mission objects.
  m_fPlayTime = 0.0f;
  Counters().m_iScore = g_App.m_SaveGame->State().m_iScore;
  ConnectMissionObjects();
  StartRadio();

  // The helicopter above the start platform.
  if (m_pPlayer) {
    const VisVector_cl& at = m_pPlayer->GetPosition();
    m_pPlayer->SetPosition(at.x, g_StartPlatformPosition.y, g_StartPlatformPosition.z + 200.0f);
  }

  // Ground fog round the player's start.
  CreateGroundFog(d.m_fGroundFog);

  // Camera.
  m_fPointerX = m_fPointerY = 0.0f;
  if (g_App.m_pCamera) {
    const float y = m_pPlayer ? m_pPlayer->GetPosition().y : g_StartPlatformPosition.y;
    g_App.m_pCamera->GetRotationRef() =
        VisMath_cl::MatrixLookAt(VisVector_cl(0, 0, 0), VisVector_cl(1.0f, 0.0f, -0.06f));
    g_App.m_pCamera->SetPosition(VisVector_cl(-5250.0f, y, 450.0f));
  }
}

void cGameScreen::ConnectMissionObjects() {
  cMissionObjects& objects = Objects();
  const cMissionPools& pools = g_MissionPools;
  objects.m_pSmokePool = pools.m_pSmokePool;
  objects.m_pMuzzleFlashPool = pools.m_pMuzzleFlashPool;
  objects.m_pExplosionPool = pools.m_pExplosionPool;
  objects.m_pDamageSmokePool = pools.m_pDamageSmokePool;
  objects.m_pFirePool = pools.m_pFirePool;
  objects.m_pSparklePool = pools.m_pSparklePool;
  objects.m_pRocketSmokePool = pools.m_pRocketSmokePool;
  objects.m_pSprayPool = pools.m_pSprayPool;
  objects.m_pDustPool = pools.m_pDustPool;
  objects.m_pPlayer = Helicopter(m_pPlayer);
}

void cGameScreen::StartRadio() {
  // Every sound, then a mission-start call.
  cRadioMessages& radio = Objects().m_Radio;
  for (int i = 0; i < cRadioMessages::kSlotCount; ++i)
    radio.m_Slots[i] = g_EffectLibrary.GetEffect(cRadioMessages::SlotName(i), 0, 1);
  radio.m_fPendingDelay = 0.0f;
  radio.m_iPendingSlot = -1;
  radio.m_iPendingPriority = -1;
  radio.Request(radio.m_Slots[10 + crt_rand() % 3], 1.0f, 0);
}

void cGameScreen::StartClocksAndSound(const cMissionDescription& d) {
  // Loading is over.
  delete m_pLoadingOverlay;
  m_pLoadingOverlay = nullptr;

  // Day and time limit.
  SetupSubmissionTime(CurrentSub(d), false);

  // The HUD shows; the radar draws above it.
  m_pGui->SwitchTo("hud", GUI_FADE_ALPHA, GUI_FADE_HIDE);
  for (cSpriteSheet* sprite : m_pRadarSprites) sprite->SetOrder(g_guiDrawOrder--);

  // The video mode may have changed; flush held input.
  g_App.m_Input->RecreateDevices();
  for (int i = 0; i < 256; ++i) g_App.m_Input->Update(1.0f / 24.0f);

  // First HUD and radar state.
  UpdateHud();
  UpdateRadar();

  LoadPlayerRockets();

  // Counters the rules compare against.
  const cEntityLists& lists = g_App.m_EntityLists;
  m_iTargetCount = lists.m_PrimaryTargetList.m_List.GetSize() + lists.m_SecondaryTargetList.m_List.GetSize();
  m_iFriendCount = lists.m_FriendList.m_List.GetSize();

  // Volumes, sensitivities, anisotropy and gamma.
  g_App.m_SoundBank->SetGroupVolume(2, g_App.m_fMediaMusicVolume);
  g_App.m_SoundBank->SetGroupVolume(1, g_App.m_fMediaEffectVolume);
  g_App.m_Input->SetSensitivity(1, g_App.m_fControlMouseSensitivity);
  g_App.m_Input->SetSensitivity(4, g_App.m_fControlJoystickSensitivity);
  Vision::Renderer.SetMaxAnisotropy(g_App.m_fGraphicMaxAnisotropy);
  VVideo::SetGamma(g_App.m_fGraphicGamma, g_App.m_fGraphicGamma, g_App.m_fGraphicGamma);

  // Music, atmosphere, clock.
  g_MusicPlayer.Play(d.m_szTheme, 2.0f, 0.1f);
  if (m_AtmoSlot.Get() >= 0) g_App.m_SoundBank->Play(m_AtmoSlot.Get(), true);
  g_App.m_Timer.Resume();
}

void cGameScreen::ShowPlayerEquipment() {
  const cPlayerHelicopterEntity* heli = Helicopter(m_pPlayer);
  if (m_pGunIcon) m_pGunIcon->SetVisible(heli && heli->HasMachineGun());
}

void cGameScreen::LoadPlayerRockets() {
  if (cPlayerHelicopterEntity* heli = Helicopter(m_pPlayer))
    heli->AddRockets(static_cast<int>(State().m_Rockets.m_Value.Get()));
}

void cGameScreen::WriteStateLine(const char* event, int result, const std::string& extra) {
  const char* path = std::getenv("VELMORA_MISSION_STATE");
  if (!path || !*path) return;
  std::FILE* file = std::fopen(path, "a");
  if (!file) return;
  const cMissionState& s = State();
  const cCampaignState& campaign = g_App.m_SaveGame->State();
  VisVector_cl at(0, 0, 0);
  if (m_pPlayer) at = m_pPlayer->GetPosition();
  const VisVector_cl camera = g_App.m_pCamera ? g_App.m_pCamera->GetPosition() : VisVector_cl(0, 0, 0);
  const int radar = m_Sounds[SND_RADAR];
  const float missionVolume = radar >= 0 ? g_App.m_SoundBank->GetVolume(radar) : -1.0f;
  // What a long run would see pile up if a mission kept something after
  // it was left: cached textures and models, screen masks, particle groups.
  const int resources = Vision::TextureManager.GetCachedCount() + Vision::ModelManager.GetCachedCount() +
                        VisScreenMask_cl::GetCount() + particle_groups::Count();
  // What the effects show at this moment: the live particles of each
  // group by its kind, so a run can tell a fire's smoke from the rotor's
  // dust, which share a texture.
  std::map<std::string, int> live;
  for (int i = 0; i < particle_groups::Count(); ++i) {
    const VisParticleGroup_cl* group = particle_groups::At(i);
    const int n = group ? particle_groups::LiveCount(*group) : 0;
    if (n > 0) live[TypeName(*group)] += n;
  }
  std::string particles;
  for (const auto& [name, n] : live) particles += (particles.empty() ? "" : ",") + name + ":" + std::to_string(n);
  if (particles.empty()) particles = "-";
  const cEntityLists& lists = g_App.m_EntityLists;
  const int sub = std::clamp(s.m_iCurrentSubMission, 0, 1);
  std::fprintf(file,
               "%s mission=%s result=%i paused=%i time=%.3f timeLeft=%.3f playTime=%.3f fuel=%.3f ammo=%.1f "
               "armor=%.1f score=%i lives=%i x=%.1f y=%.1f z=%.1f cameraY=%.1f cameraZ=%.1f missionVolume=%.2f "
               "entities=%i resources=%i "
               "loadTime=%.3f submission=%i targets=%i hostages=%i onBoard=%i rescued=%i rockets=%.0f "
               "convoyDistance=%.1f particles=%s fight=%s%s%s\n",
               event, m_szMissionFileName, result, g_App.m_Timer.IsPaused() ? 1 : 0, g_App.m_Timer.GetTime(),
               static_cast<double>(Counters().m_fMissionTimeLeft), static_cast<double>(m_fPlayTime),
               s.m_Fuel.m_Value.Get(), s.m_Ammo.m_Value.Get(), s.m_PlayerEnergy.m_Value.Get(), Counters().m_iScore,
               campaign.m_iLives, static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z),
               static_cast<double>(camera.y), static_cast<double>(camera.z), static_cast<double>(missionVolume),
               Vision::Game.GetEntityCount(), resources, m_fLoadSeconds, sub,
               lists.m_PrimaryTargetList.m_List.GetSize() + lists.m_SecondaryTargetList.m_List.GetSize(),
               lists.m_HostageList.m_List.GetSize(), Counters().m_iHostagesOnBoard,
               static_cast<int>(Counters().m_iHostagesRescued[sub]), s.m_Rockets.m_Value.Get(),
               static_cast<double>(m_fNearestConvoyDistance), particles.c_str(), CombatLog::Summary().c_str(),
               extra.empty() ? "" : " ", extra.c_str());
  std::fclose(file);
}

void cGameScreen::WriteConvoyStateLines() {
  const char* path = std::getenv("VELMORA_MISSION_STATE");
  if (!path || !*path) return;
  cEntityLists& lists = g_App.m_EntityLists;
  // Bridges stay in their list until the mission is unloaded and never
  // stand up again, so counting the collapsed ones finds each new one.
  int down = 0;
  for (cTerrainObjectInstance* bridge : lists.m_BridgeList.m_List.Items()) {
    const auto* block = dynamic_cast<const cBridgeState*>(bridge->GetEntityState());
    if (block && block->m_bCollapsed) ++down;
  }
  for (; m_iBridgesDownWritten < down; ++m_iBridgesDownWritten) WriteStateLine("bridge");

  for (cTerrainObjectInstance* convoy : lists.m_ConvoyList.m_List.Items()) {
    auto* entity = dynamic_cast<VisBaseEntity_cl*>(convoy->GetEntity());
    if (!entity || entity->GetTypeName() == "cFriendConvoyEntity") continue;
    const float yaw = entity->GetOrientation().x;
    auto seen = std::find_if(m_ConvoyHeadings.begin(), m_ConvoyHeadings.end(),
                             [convoy](const cConvoyHeading& h) { return h.record == convoy; });
    if (seen == m_ConvoyHeadings.end()) {
      m_ConvoyHeadings.push_back({convoy, yaw, false});
      continue;
    }
    // The heading's change folded into -180..180: a convoy that turned
    // round is more than a quarter turn off its first heading.
    const float change = std::remainder(yaw - seen->startYaw, 360.0f);
    if (seen->turned || !(std::fabs(change) > 90.0f)) continue;
    seen->turned = true;
    const VisVector_cl& at = entity->GetPosition();
    char extra[96];
    std::snprintf(extra, sizeof extra, "convoyX=%.1f convoyY=%.1f convoyYaw=%.1f", static_cast<double>(at.x),
                  static_cast<double>(at.y), static_cast<double>(yaw));
    WriteStateLine("turn", -1, extra);
  }
}

void cGameScreen::AbandonEnter() {
  delete m_pLoadingOverlay;
  m_pLoadingOverlay = nullptr;
  // The clock was stopped for loading; a screen that does not run a
  // mission must not leave it stopped.
  g_App.m_Timer.Resume();
}

void cGameScreen::SplitEntityListByBorders(cEntityListPair& pair) {
  pair.m_Companion.Clear();
  float minY = 0, maxY = 0;
  WorldQueries::Get().BorderLimits(minY, maxY);
  std::vector<cTerrainObjectInstance*> keep;
  for (cTerrainObjectInstance* record : pair.m_List.Items()) {
    const float y = record->GetPosition().y;
    if (y < minY || y > maxY)
      pair.m_Companion.Add(record);
    else
      keep.push_back(record);
  }
  pair.m_List.Clear();
  for (cTerrainObjectInstance* record : keep) pair.m_List.Add(record);
}

void cGameScreen::LinkCarriers() {
  cEntityLists& lists = g_App.m_EntityLists;
  for (cTerrainObjectInstance* carrier : lists.m_CarrierList.Items()) {
    VisBoundingBox_cl carrierBox;
    if (!carrier->GetWorldBoundingBox(carrierBox)) continue;
    for (cTerrainObjectInstance* carried : lists.m_CarriedList.Items()) {
      VisBoundingBox_cl carriedBox;
      if (carried->GetWorldBoundingBox(carriedBox) && carrierBox.Intersects(carriedBox)) carrier->LinkCarried(carried);
    }
  }
}

bool cGameScreen::LoadMessageFont() {
  delete m_pMessageFont;
  m_pMessageFont = new cBitmapFont();
  bool failed = false;
  if (!m_pMessageFont->Load(InstallPath("gfx/fonts/VisitorTT236"), failed, kMessageFontCapacity) || failed) {
    GuiToolkit::Log("Font \"%s.def\" is refused: %s; the in-game screen shows no messages",
                    InstallPath("gfx/fonts/VisitorTT236"), m_pMessageFont->GetLoadError().c_str());
    delete m_pMessageFont;
    m_pMessageFont = nullptr;
    return false;
  }
  return true;
}

void cGameScreen::CacheHudElements() {
  m_pRocketIcon = m_pGunIcon = m_pCrewIcon = m_pCrewWarnIcon = nullptr;
  cGuiElement* hud = m_pGui ? m_pGui->Find("hud") : nullptr;
  if (!hud) return;
  m_pRocketIcon = hud->FindChild("rocket");
  m_pGunIcon = hud->FindChild("mg");
  m_pCrewIcon = hud->FindChild("crew");
  m_pCrewWarnIcon = hud->FindChild("crewWarn");
}

void cGameScreen::CreatePlayer(const cSubMission& sub) {
  const std::string model = InstallPath((std::string("gfx/helicopter/") + sub.m_szHelicopter + ".v3o").c_str());
  m_pPlayer = Vision::Game.CreateEntity("cPlayerHelicopterEntity", VisVector_cl(0, 0, 0), nullptr, model.c_str());
  if (!m_pPlayer) {
    GuiToolkit::Log("Helicopter model \"%s\" cannot be created: the mission has no player", model.c_str());
    return;
  }
  m_pPlayer->IncOrientation(-90.0f, 0.0f, 0.0f);
  ResetTurnFlag();
  // The mission's start direction turns the helicopter before it flies.
  if (cPlayerHelicopterEntity* heli = Helicopter(m_pPlayer))
    heli->SetFacing(static_cast<float>(sub.m_iStartDirection + 1) / 2.0f);
}

void cGameScreen::SetupSubmissionGauges(const cSubMission& sub, bool switching) {
  cMissionState& state = State();
  state.m_iWeaponKind = WEAPON_MACHINE_GUN;
  const bool blackhawk = IsBlackhawk(sub.m_szHelicopter);
  const double armorMax = blackhawk ? kArmorMaxBlackhawk : kArmorMax;
  const double rockets = blackhawk ? kRocketsBlackhawk : 0;
  const int armor = sub.m_Armor.Get();
  const int ammo = sub.m_Ammo.Get();
  const int fuel = sub.m_Fuel.Get();

  if (!switching || armor >= 0) {
    state.m_PlayerEnergy.m_Value.Set(armor * armorMax / 100.0);
    state.m_PlayerEnergy.m_fShown = -1.0;
    state.m_PlayerEnergy.m_Max.Set(armorMax);
  }
  state.m_VulcanAmmo.m_Value.Set(0.0);
  state.m_VulcanAmmo.m_fShown = -1.0;
  state.m_VulcanAmmo.m_Max.Set(kAmmoMax);
  if (!switching || ammo >= 0) {
    state.m_Ammo.m_Value.Set(ammo * static_cast<double>(kAmmoFull) / 100.0);
    state.m_Ammo.m_fShown = -1.0;
    state.m_Ammo.m_Max.Set(kAmmoMax);
  }
  state.m_Rockets.m_Value.Set(rockets);
  state.m_Rockets.m_fShown = -1.0;
  state.m_Rockets.m_Max = state.m_Rockets.m_Value;
  if (!switching || fuel >= 0) {
    state.m_Fuel.m_Value.Set(fuel);
    state.m_Fuel.m_fShown = -1.0;
    state.m_Fuel.m_Max.Set(kFuelMax);
  }
}

void cGameScreen::SetupSubmissionTime(const cSubMission& sub, bool switching) {
  const int hours = sub.m_MissionTime.m_Hours.Get();
  const int minutes = sub.m_MissionTime.m_Minutes.Get();
  const int seconds = sub.m_MissionTime.m_Seconds.Get();
  // A second part without a time of its own goes on with the clock and
  // the day as they are: neither the limit nor the sun jumps.
  if (switching && hours <= 0 && minutes <= 0 && seconds <= 0) return;
  DayFraction(sub.m_DayStart, m_fDayStart);
  DayFraction(sub.m_DayEnd, m_fDayEnd);
  Counters().m_fMissionTimeLeft = static_cast<float>(hours * 3600 + minutes * 60 + seconds);
  float span = m_fDayEnd - m_fDayStart;
  if (span < 0) span += 1.0f;
  // A mission without a time limit keeps its day time still instead of
  // dividing by zero.
  m_fDayRate = Counters().m_fMissionTimeLeft > 0 ? span / Counters().m_fMissionTimeLeft : 0.0f;
  m_fDayNow = m_fDayStart;
}

bool cGameScreen::Leave() {
  if (m_bEntered) {
    WriteStateLine("leave");
    if (g_pHearingKills == this) g_pHearingKills = nullptr;
    Vision::Error.Log(("Mission \"" + std::string(m_szMissionFileName) + "\" left").c_str());
  }
  // The world.
  if (g_App.m_pSceneView) {
    IngameWorld::DeleteSceneView(g_App.m_pSceneView);
    g_App.m_pSceneView = nullptr;
  }
  IngameWorld::SetDepthShadowEnabled(false, false, false, false);
  IngameWorld::TimeOfDayDeInit();
  IngameWorld::UnloadTerrain();
  // Script modules let go of the engine.
  ReleaseListedScriptModules();
  // The light.
  IngameWorld::StopLight();
  // Font, cursor, GUI and the mission description.
  ReleaseGui();
  delete State().m_pMissionDescription;
  State().m_pMissionDescription = nullptr;
  // Pages, radar sprites and markers.
  CloseMenu();
  ReleaseMenuBackground();
  m_Sky.Release();
  ReleaseRadarSprites();
  cMissionObjects& objects = Objects();
  for (VisScreenMask_cl*& marker : objects.m_pMarkers) {
    delete marker;
    marker = nullptr;
  }
  // Effect pools.
  DeleteMissionPools();
  // The player.
  if (m_pPlayer) {
    m_pPlayer->Remove();
    m_pPlayer = nullptr;
  }
  // What else the mission made (the player's rockets, wrecks, effects) goes
  // with it, so the screens after it (and the next mission's first frames)
  // show nothing of it; what was there before the mission stays. It is
  // freed now: the pages after a mission draw no 3-D frame, which is where
  // the frame loop frees what was removed, so it would otherwise live on
  // through the result page and the menu into the next mission's load, and
  // be taken down (its deinit run) inside the next mission.
  for (VisBaseEntity_cl* e : Vision::Game.GetEntities())
    if (e && !e->IsRemoved() && e->GetNumber() >= m_iFirstMissionEntity) e->Remove();
  Vision::Game.FreeRemovedEntities();
  m_iFirstMissionEntity = std::numeric_limits<int>::max();
  // What entities could still reach.
  objects.ClearPoolsThroughMarkers();
  // Back to the menu's video mode.
  if (g_App.m_iDisplayWidth != kMenuWidth || g_App.m_iDisplayHeight != kMenuHeight)
    Vision::Video.ChangeScreenResolution(kMenuWidth, kMenuHeight);
  // Devices after the mode change.
  g_App.m_Input->RecreateDevices();
  // A game over continues with fresh lives.
  cCampaignState& campaign = g_App.m_SaveGame->State();
  if (campaign.m_iLives <= 0) {
    campaign.m_iScore = 0;
    // A continue costs a credit, but the count never goes negative.
    if (campaign.m_iCredits > 0) campaign.m_iCredits -= 1;
    campaign.m_iLives = 3;
  }
  delete m_pLoadingOverlay;
  m_pLoadingOverlay = nullptr;
  m_bEntered = false;
  return true;
}

bool cGameScreen::Update(float frameTime) {
  // After a failed Enter nothing of the mission exists; the screen only
  // waits for its successor.
  if (!m_bEntered) return false;
  const float dt = frameTime;
  cMissionObjects& objects = Objects();

  // The per-frame effect budget, the markers and the cursor start hidden;
  // whatever needs them this frame shows them again.
  if (!m_bMenuOpen) {
    objects.m_iEffectSpawnCount = 0;
    objects.m_iMarkersUsed = 0;
    for (VisScreenMask_cl* marker : objects.m_pMarkers)
      if (marker) marker->SetVisible(false);
    if (m_pCursor) m_pCursor->SetVisible(false);
  }

  // Once the mission has ended only the pages keep moving until the
  // frame loop takes the result screen.
  const float pageDt = PageFrameTime(dt);
  if (m_bMissionEnded) {
    if (m_pGui) m_pGui->Update(pageDt);
    return !m_bMenuOpen;
  }

  RunPendingPage(dt);

  if (m_bMenuOpen) {
    if (!m_bMenuOpenedThisFrame) HandleInput(dt);
    m_bMenuOpenedThisFrame = false;
  } else {
    RunRadio(dt);
    if (g_App.m_bCheatMode) RunCheatKeys();
    RunPowerUpTimer(dt);
    if (RunHostageShortfall()) return true;
    m_fPlayTime += dt;
    if (RunTimeLimit(dt)) return true;
    RunTimeOfDay(dt);
    RunFuel(dt);
    RunFlightControl(dt);
    RunCamera(dt);
    RunMachineGun(dt, g_App.m_Input->GetAction(4, false, true, 0) > 0.0f, g_App.m_Input->HasActionChanged(4));
    RunRockets();
    RunConvoys();
    WriteConvoyStateLines();
    RunWinch();
    RunPauseRequest();
    UpdateMessages(dt);
    UpdateHudAt(g_App.m_Timer.GetTime(), dt);
    UpdateRadar();
    RunTargetCountRadio();
  }
  // Objectives are also judged behind an open page, so a briefing cannot
  // hide a mission that was already won.
  RunObjectives();
  RunDebugOverlay(dt);
  RunForceFeedback(dt);

  // The pages move by the frame's own time, as the menu's do: a longer
  // step would end every fade and every typed text in its first frame.
  if (m_pGui) m_pGui->Update(pageDt);
  return !m_bMenuOpen;
}

float cGameScreen::PageFrameTime(float dt) {
  m_PageClock.Tick();
  if (!g_App.m_Timer.IsPaused()) return dt;
  // The stopped game clock hands the frame next to no time: a focus light
  // left behind would never fade, and every slider the focus passed would
  // stay lit. A run at a fixed frame rate keeps its frames' length, so it
  // plays the same on any machine.
  const int rate = Vision::Timer.GetForcedFrameRate();
  const float real = rate > 0 ? 1.0f / static_cast<float>(rate) : static_cast<float>(m_PageClock.GetFrameTime());
  return std::max(dt, real);
}

void cGameScreen::ActivatePowerUp(int kind) {
  switch (kind) {
    case 1:
      Counters().m_fPowerUpTimeLeft = Counters().m_fPowerUpDuration = 30.0f;
      Counters().m_iDamageMultiplier = 3;
      break;
    case 2:
      Counters().m_fPowerUpTimeLeft = Counters().m_fPowerUpDuration = 15.0f;
      Counters().m_iDamageMultiplier = 6;
      break;
    case 3:
    case 4:
      Counters().m_fPowerUpTimeLeft = Counters().m_fPowerUpDuration = 5.0f;
      Counters().m_iDamageMultiplier = 0;
      break;
    default:
      Counters().m_fPowerUpTimeLeft = Counters().m_fPowerUpDuration = 0.01f;
      Counters().m_iDamageMultiplier = 0;
      kind = 0;
      break;
  }
  Counters().m_iPowerUpKind = kind;
  if (kind != 0) ShowPowerUpHud(kind);
}
