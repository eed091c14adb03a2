#pragma once
// The screen that runs one attempt at one mission: it builds the mission in
// Enter (terrain, lists, GUI, markers and radar sprites, pools, player,
// camera, sounds and music), runs it frame by frame and tears it down in
// Leave. While it runs, entities reach it through ActiveScreen for the
// score, the hostage counters, the objective flags and the power-up state.
#include <cstdint>
#include <limits>
#include <list>
#include <string>
#include <vector>

#include "game/app/entity_list.h"
#include "game/app/game_timer.h"
#include "game/app/screen.h"
#include "game/app/audio/effect_library.h"
#include "game/gui/gui_listener.h"
#include "game/screens/ingame_rules.h"
#include "game/screens/mission_state.h"
#include "game/screens/page_keys.h"
#include "game/screens/sky_layer_overlay.h"

class cBitmapFont;
class cGuiElement;
class cGuiManager;
class cLoadingOverlay;
class cParticlePool;
class cPlayerHelicopterEntity;
class cSpriteSheet;
class cTextObject;
class cMissionDescription;
class cSubMission;
class VisBaseEntity_cl;
class VisScreenMask_cl;

class cGameScreen : public cScreen, public cGuiListener {
 public:
  static constexpr int kRadarSprites = 512;
  static constexpr int kPools = 9;

  // Reads campaign/<campaignName>.xml into the mission state; a file that
  // cannot be read leaves an empty description, and Enter then refuses.
  // An Enter that refuses (no description, no world, a terrain that does
  // not load) names the menu's mission map as the successor.
  explicit cGameScreen(const char* campaignName);
  ~cGameScreen() override;

  void OnEngineEvent(int status, float percentage) override;
  bool Enter() override;
  bool Leave() override;
  bool Update(float frameTime) override;

  virtual void OpenMenu(const char* page);
  virtual void CloseMenu();
  virtual void HandleInput(float frameTime);
  // Ends the mission once: the campaign changes and the result screen as
  // the successor. Later calls until the next Enter change nothing.
  virtual void EndMission(bool won);
  virtual void ActivatePowerUp(int kind);

  // The gauges of a submission; in a submission switch (not at Enter) the
  // armour, ammunition and fuel gauges keep their values when the
  // submission gives a negative amount.
  void SetupSubmissionGauges(const cSubMission& sub, bool switching);
  // Day start, end, rate and time limit of a submission.
  void SetupSubmissionTime(const cSubMission& sub, bool switching);

  // What a failed Enter left for the frame loop to run, and whether Enter
  // completed.
  bool IsEntered() const { return m_bEntered; }

  // The in-game screen while it is the active screen (entities may think
  // during load or teardown, when another screen is), and its helicopter;
  // none outside a mission.
  static cGameScreen* Running();
  static cPlayerHelicopterEntity* RunningHelicopter();

  // The mission's counters (score, hostages, time left, failed objectives,
  // power-up): the mission objects' block, which the entities change
  // through the mission's services.
  static cMissionCounters& Counters();

  // An entity of the class died in the fight: the mission that is entered
  // and not yet left writes its "kill:<class>" state line; between
  // missions nothing.
  static void NoteKill(const char* className);

  // Objectives and counters.
  bool m_bObjectivesPending = false;
  bool m_bPrimaryDone = false;
  bool m_bSecondaryDone = false;
  bool m_bMissionAccomplished = false;
  float m_fPlayTime = 0.0f;
  // Wall-clock seconds the last Enter took, written on the state lines.
  double m_fLoadSeconds = 0.0;
  std::uint32_t m_iHostagesRequired[2] = {};
  std::int32_t m_iHostageCount[2] = {};
  std::int32_t m_iTargetCount = 0;
  std::int32_t m_iFriendCount = 0;
  float m_fNearestConvoyDistance = 0.0f;

  // Pages.
  float m_fPageCountdown = 0.0f;
  const char* m_pPendingPage = nullptr;

  // Time of day and limit.
  float m_fDayStart = 0.0f;
  float m_fDayEnd = 0.0f;
  float m_fDayRate = 0.0f;
  float m_fDayNow = 0.0f;

  // Where the camera follows to and where it was shown with the shake on
  // top, so a shake never moves it for good.
  VisVector_cl m_vCameraBase;
  VisVector_cl m_vCameraShown;
  bool m_bCameraShown = false;

  // Frame state.
  bool m_bMenuOpen = false;
  float m_fInputDelay = 0.0f;
  bool m_bCursorActive = false;
  bool m_bMouseFlight = false;
  float m_fPointerX = 0.0f;
  float m_fPointerY = 0.0f;
  // A clock of the screen's own that no page stops: the pages' time while
  // the game clock stands.
  cGameTimer m_PageClock;

  // What Enter built (none before Enter, after a failed one, after Leave).
  cGuiManager* GetGui() const { return m_pGui; }
  VisBaseEntity_cl* GetPlayer() const { return m_pPlayer; }
  // The mission's effect pools (game/player/particle_pools.h) by kind, the
  // ground fog apart.
  cParticlePool* GetPool(int kind) const;
  cParticlePool* GetGroundFogPool() const;
  VisScreenMask_cl* GetCursor() const { return m_pCursor; }
  cSpriteSheet* GetRadarSprite(int i) const { return i >= 0 && i < kRadarSprites ? m_pRadarSprites[i] : nullptr; }
  cLoadingOverlay* GetLoadingOverlay() const { return m_pLoadingOverlay; }
  int GetAtmosphereSlot() const { return m_AtmoSlot.Get(); }
  const char* GetMissionFileName() const { return m_szMissionFileName; }
  // The sound slots of the screen: hits 1 to 3, target eliminated, mission
  // accomplished, radar, fuel, mouse over, mouse down.
  enum {
    SND_HIT1,
    SND_HIT2,
    SND_HIT3,
    SND_TARGET_ELIMINATED,
    SND_MISSION_ACCOMPLISHED,
    SND_RADAR,
    SND_FUEL,
    SND_MOUSEOVER,
    SND_MOUSEDOWN,
    SND_COUNT
  };
  int GetSoundSlot(int i) const { return i >= 0 && i < SND_COUNT ? m_Sounds[i] : -1; }

  // ---- Mission rules and timekeeping -------------------------------------
  // Whether EndMission has run for this mission.
  bool HasMissionEnded() const { return m_bMissionEnded; }
  // The radar blips of the last radar update.
  const std::vector<IngameRules::cRadarBlip>& GetRadarBlips() const { return m_RadarBlips; }
  // The radar's rectangle on the screen (x, y, width, height).
  void SetRadarRect(float x, float y, float w, float h) {
    m_RadarRect[0] = x, m_RadarRect[1] = y, m_RadarRect[2] = w, m_RadarRect[3] = h;
  }
  // How many follow missions the last completion opened; -1 before one.
  int GetCompletionCount() const { return m_iCompletionCount; }
  // The machine gun for a frame with the trigger (action 4) held or just
  // pressed: ammunition, the empty click, the air strike on the first shot
  // of that power-up, and a bullet traced every second frame of fire.
  void RunMachineGun(float dt, bool triggerHeld, bool triggerPressed);
  // ---- end of mission rules ------------------------------------------------

  // HUD icons found in the screen files (none where an element is missing).
  cGuiElement* m_pRocketIcon = nullptr;
  cGuiElement* m_pGunIcon = nullptr;
  cGuiElement* m_pCrewIcon = nullptr;
  cGuiElement* m_pCrewWarnIcon = nullptr;

  // ---- HUD ----------------------------------------------------------------
  enum { BARS_FUEL, BARS_POWERUP_TIME, BARS_ARMOR, BARS_AMMO, BARS_ROCKETS, BAR_LIST_COUNT };
  // Fills a bar list: whole bars up to the value, the next one partly
  // transparent, the rest hidden.
  static void SetBars(const std::vector<cGuiElement*>& bars, double value, double maximum);
  const std::vector<cGuiElement*>& GetBars(int list) const { return m_Bars[list]; }
  // Puts an element in the middle of the display, moved by dx, dy.
  static void CenterOnScreen(cGuiElement* element, float dx, float dy);
  // The HUD page's elements, placed for the display; called by Enter.
  void SetupHud();
  // The fuel icon and the running submission's helicopter icons.
  void SetupHudIcons();
  // The per-frame HUD at a game time (seconds) after a frame of frameTime.
  void UpdateHudAt(double time, float frameTime);
  // Its steps: the crew, score and time labels, the gauges' bars with their
  // warnings, the convoy's truck and the radar stations' ceiling.
  void UpdateCrewLabel();
  void UpdateScoreLabel();
  void UpdateTimeLabel();
  void UpdateGaugeBars(double time);
  void UpdateConvoyIndicator(double time);
  void UpdateRadarCeiling(float frameTime);
  // The large energy bar: the health of g_App.m_pLargeEnergyRecord (a boss
  // or a convoy), hidden while none is chosen.
  void UpdateLargeEnergyBar();
  // A centred message shown for the given seconds after those queued
  // before it; false without a font or with every text object in use.
  bool ShowMessage(const char* text, float seconds);
  // Fades the oldest message in, holds it and fades it out.
  void UpdateMessages(float frameTime);
  size_t GetMessageCount() const { return m_Messages.size(); }
  cTextObject* GetFrontMessage() const { return m_Messages.empty() ? nullptr : m_Messages.front().text; }
  cSkyLayerOverlay& GetSky() { return m_Sky; }
  int m_iShownScore = 0;
  float m_fConvoyMaxDistance = 0.0f;
  // The large energy bar: the record it shows and its health in percent.
  const cTerrainObjectInstance* m_pShownEnergyRecord = nullptr;
  int m_iLargeEnergyPercent = 0;

  // ---- Briefing, pause menu and options panel --------------------------------
  bool OnMouseEnter(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseDown(cGuiElement* element, float x, float y, std::uint32_t pressed) override;
  bool OnMouseUp(cGuiElement* element, float x, float y, std::uint32_t released) override;
  bool OnCommand(cGuiElement* element, int code, const char* text, int length) override;
  // The options panel's widgets from the stored option values.
  void FillOptions();
  // Joins a list pair's second-submission records into the first list:
  // appended (keep) or in place of it, with the objective bits cleared from
  // the records it replaces (not keep).
  static void MergeEntityLists(cEntityListPair& pair, bool keep);
  static void RemoveFromEntityList(cEntityList& list, cTerrainObjectInstance* record);
  VisScreenMask_cl* GetMenuBackground() const { return m_pMenuBackground; }

 private:
  struct Message {
    cTextObject* text;
    float display;
    float fade;
  };

  void SplitEntityListByBorders(cEntityListPair& pair);
  // Frees the screen's own GUI objects.
  void ReleaseGui();
  void ReleaseRadarSprites();
  void LinkCarriers();
  bool LoadMessageFont();
  void CacheHudElements();
  void CreatePlayer(const cSubMission& sub);
  // The gun icon as the helicopter is armed, and its rack filled with the
  // mission's rockets.
  void ShowPlayerEquipment();
  void LoadPlayerRockets();
  // Enter's phases, in their order. Each false is a refusal that has
  // already named the successor and given back what was built.
  void ChangeToMissionVideoMode();
  void LoadMissionAssets(const cMissionDescription& d);
  void ResetMissionState();
  void LoadScreenSounds();
  void ClearPreviousMission();
  bool LoadWorld(const cMissionDescription& d);
  void SplitListsAndCountObjectives(const cMissionDescription& d);
  void BuildHud();
  void CreatePlayerAndCamera(const cMissionDescription& d);
  void ConnectMissionObjects();
  void StartRadio();
  void StartClocksAndSound(const cMissionDescription& d);
  // Back to the mission map after a refusal, the campaign untouched.
  bool RefuseEnter();
  void UpdateHud();
  void SetupSky();
  void SetupPages();
  void ApplyStoredOptions();
  void StoreOptions();
  void ApplyOptions();
  void StartSecondSubmission();
  void ReleaseMenuBackground();
  void UpdateRadar();
  // ---- Mission rules and timekeeping (the steps of Update) ----------------
  void RunPendingPage(float dt);
  // The time the pages move by in this frame: the frame's own while the
  // mission runs; while a page holds the game clock the frame's real time,
  // so their lights and fades go on as the main menu's do.
  float PageFrameTime(float dt);
  void RunRadio(float dt);
  void RunCheatKeys();
  void RunPowerUpTimer(float dt);
  void ShowPowerUpHud(int kind);
  // The four power-up panels hidden and its time bars emptied.
  void HidePowerUpHud();
  bool RunHostageShortfall();
  bool RunTimeLimit(float dt);
  void RunTimeOfDay(float dt);
  void RunFuel(float dt);
  // Control targets, the low warning and the flight home.
  void RunFlightControl(float dt);
  // A new helicopter starts with turning off, as its own fields do.
  void ResetTurnFlag();
  // The return-home condition: low fuel or armour, the mission
  // accomplished, or a friend lost.
  bool IsHomeward() const;
  void RunCamera(float dt);
  void RunForceFeedback(float dt);
  void RunRockets();
  void RunWinch();
  void FireBullet();
  void LaunchAirStrike();
  // Fuel or armour below a fifteenth: the gun stays silent.
  bool IsEmergency() const;
  // Frame times, frame rate and the objectives' distances as screen text,
  // while the debug switch is on and Tab is held.
  void RunDebugOverlay(float dt);
  void RunConvoys();
  void RunPauseRequest();
  void RunTargetCountRadio();
  void RunObjectives();
  void BeginSubmissionSwitch();
  void FinishSubmissionSwitch();
  void CompleteMission();
  void PlaySound(int slot);
  // Objective texts for the HUD's message line.
  void ShowRuleMessage(int textId, float seconds);
  bool m_bMissionEnded = false;
  std::uint32_t m_iMenuButtons = 0;
  // A page opened in this frame: it takes input from the next one, since
  // what this frame read was pressed before it showed.
  bool m_bMenuOpenedThisFrame = false;
  // The keys held as a page opens (the gun, the stick) press nothing on it.
  cPageKeys m_PageKeys;
  bool m_bCompletionWritten = false;
  int m_iCompletionCount = -1;
  std::vector<IngameRules::cRadarBlip> m_RadarBlips;
  // ---- end of mission rules ------------------------------------------------

  // Gives back what a failed Enter built before it stopped.
  void AbandonEnter();
  // With VELMORA_MISSION_STATE naming a file, appends one line of the
  // mission's state there (the event, the clock, the gauges, the score, the
  // helicopter's position, the mission sounds' volume), so a scripted run
  // can be read back. extra, when given, ends the line.
  void WriteStateLine(const char* event, int result = -1, const std::string& extra = std::string());
  // With the state file: a "bridge" line when a bridge has come down and a
  // "turn" line (with the convoy's position and heading) when an enemy
  // convoy has turned round since the mission started.
  void WriteConvoyStateLines();
  struct cConvoyHeading {
    const cTerrainObjectInstance* record;
    float startYaw;
    bool turned;
  };
  std::vector<cConvoyHeading> m_ConvoyHeadings;
  int m_iBridgesDownWritten = 0;

  bool m_bEntered = false;
  // The number the first entity made for this mission gets or got: every
  // entity from it on is the mission's and goes when it is left.
  int m_iFirstMissionEntity = std::numeric_limits<int>::max();
  cLoadingOverlay* m_pLoadingOverlay = nullptr;
  cGuiManager* m_pGui = nullptr;
  VisScreenMask_cl* m_pCursor = nullptr;
  cBitmapFont* m_pMessageFont = nullptr;
  std::list<Message> m_Messages;
  cSpriteSheet* m_pRadarSprites[kRadarSprites] = {};
  float m_RadarRect[4] = {};
  VisBaseEntity_cl* m_pPlayer = nullptr;
  VisBaseEntity_cl* m_pCubeMap = nullptr;
  int m_Sounds[SND_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  cEffectHandle m_AtmoSlot;
  char m_szMissionFileName[260] = {};

  // HUD elements (none where the screen files lack them).
  std::vector<cGuiElement*> m_Bars[BAR_LIST_COUNT];
  cGuiElement* m_pCrewLabel = nullptr;
  cGuiElement* m_pScoreLabel = nullptr;
  cGuiElement* m_pTimeLabel = nullptr;
  cGuiElement* m_pTruckBackground = nullptr;
  cGuiElement* m_pTruckNormal = nullptr;
  cGuiElement* m_pTruckHurry = nullptr;
  cGuiElement* m_pBossBackground = nullptr;
  cGuiElement* m_pBossEnergy = nullptr;
  cGuiElement* m_pBossWindow = nullptr;
  float m_fBossEnergyWidth = 0.0f;
  float m_fBossEnergyHeight = 0.0f;
  cGuiElement* m_pRadarBlip = nullptr;
  cGuiElement* m_pRadarWarning = nullptr;
  cGuiElement* m_pFuelIcon = nullptr;
  cGuiElement* m_pHeliIcon = nullptr;
  cGuiElement* m_pHeliHitIcon = nullptr;
  cGuiElement* m_pPowerUpBackLeft = nullptr;
  cGuiElement* m_pPowerUpBackRight = nullptr;
  cGuiElement* m_pPowerUpDisplay = nullptr;
  cGuiElement* m_pBottomBack = nullptr;
  cSkyLayerOverlay m_Sky;
  VisScreenMask_cl* m_pMenuBackground = nullptr;
};
