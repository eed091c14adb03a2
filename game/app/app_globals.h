#pragma once
// The one global application object. Every long-lived service is one of its
// members; screens, entities and the world reach the services through it.
//
// Including this header is cheap: the services are declared, not defined.
// Code that calls a service includes that service's header as well, and
// links the library that holds it. The settings store lives in this library
// (velmora_app_core); the input manager and the sound bank live in the input
// and audio libraries, which build them on first use through their
// tServiceRef and release them at exit.
#include <cstdint>

#include "game/app/entity_list.h"
#include "game/app/game_timer.h"
#include "game/app/service_ref.h"
#include "platform/engine/color.h"
#include "platform/win32/types.h"

class cXmlSettingsStore;
class cInputManager;
class cSoundBank;
class VisContextCamera_cl;
class cLanguageTable;
class cWorldManager;
class cSceneView;
class cSoundInterface;
class cFileInterface;
class cInputInterface;
class cMissionState;
class cTerrainObjectInstance;
class cMissionObjects;
class cSaveGameRecord;

// The plug-in modules, in the order the host keeps them.
enum ePluginModule { PLUGIN_SOUND = 0, PLUGIN_FILE = 1, PLUGIN_INPUT = 2, PLUGIN_COUNT = 3 };

class cAppGlobals {
 public:
  cAppGlobals();
  ~cAppGlobals();
  cAppGlobals(const cAppGlobals&) = delete;
  cAppGlobals& operator=(const cAppGlobals&) = delete;

  // Start-up creates the camera and hands it to the main render context,
  // which only uses it; start-up deletes it after the engine is down.
  VisContextCamera_cl* m_pCamera = nullptr;
  cXmlSettingsStore& m_Settings;  // owned by this library, lives as long as the program
  tServiceRef<cInputManager> m_Input;
  tServiceRef<cSoundBank> m_SoundBank;
  cLanguageTable* m_pLanguage = nullptr;  // made by start-up, deleted at shutdown
  cGameTimer m_Timer;
  cRandomGenerator m_Random;
  cWorldManager* m_pWorldManager = nullptr;
  // The sun's colour of this frame, as the scene's light and the sky
  // backdrop take it (each channel at least 16, alpha 255); white until
  // the first frame of a mission sets it.
  VColorRef m_SceneLightColour;
  cSceneView* m_pSceneView = nullptr;

  // The plug-ins own their interface objects; the host loads and unloads the
  // modules.
  cSoundInterface* m_pSoundInterface = nullptr;
  cFileInterface* m_pFileInterface = nullptr;
  cInputInterface* m_pInputInterface = nullptr;
  HMODULE m_hPluginModules[PLUGIN_COUNT] = {};

  // Switches as read at start.
  bool m_bWindowed = false;
  bool m_bNoSound = false;
  bool m_bNoIntro = false;
  bool m_bVerbose = false;
  bool m_bDebugMode = false;
  bool m_bSafeMode = false;
  bool m_bShotMode = false;
  bool m_bCheatMode = false;
  bool m_bSoundMultithread = false;
  bool m_bDisableBufferSwapDelay = false;

  // Options.
  bool m_bControlEnableForceFeedback = false;
  float m_fControlJoystickSensitivity = 0.0f;
  float m_fControlMouseSensitivity = 0.0f;
  int32_t m_iDisplayAdapter = 0;
  int32_t m_iDisplayWidth = 0;
  int32_t m_iDisplayHeight = 0;
  int32_t m_iDisplayDepth = 0;
  int32_t m_iDisplayRefresh = 0;
  bool m_bDisplayVSync = false;
  float m_fGraphicGamma = 0.0f;
  float m_fGraphicMaxAnisotropy = 0.0f;
  int32_t m_iGraphicMultiSampling = 0;
  int32_t m_iGraphicShadowType = 0;
  int32_t m_iGraphicShadowDetail = 0;
  int32_t m_iGraphicTextureDetail = 0;
  bool m_bGraphicUseBloom = false;
  int32_t m_iGraphicDetailObjects = 0;
  int32_t m_iGraphicDetailWorld = 0;
  float m_fMediaEffectVolume = 0.0f;
  float m_fMediaMusicVolume = 0.0f;
  // The placed objects by kind (eighteen lists, thirteen of them pairs).
  cEntityLists m_EntityLists;
  // The placed object whose health the HUD's large energy bar shows; none
  // for none. Cleared when that object is destroyed or deleted.
  cTerrainObjectInstance* m_pLargeEnergyRecord = nullptr;

  // The mission blocks and the campaign record live with the screens'
  // data (velmora_screens), which builds each on first use.
  tServiceRef<cMissionState> m_GameState;
  tServiceRef<cMissionObjects> m_MissionState;
  tServiceRef<cSaveGameRecord> m_SaveGame;
};

extern cAppGlobals g_App;

// Sets the switch keys named on a command line (words separated by single
// spaces, an optional leading '-' or '/', any case) true for this run only;
// a switch already saved in the settings keeps its saved value.
// False only when there is no command line.
bool ParseCommandLine(const char* commandLine);

// The start-up error box: no owner, title "Error", error icon.
void ShowErrorBox(const char* text);
