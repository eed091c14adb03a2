#pragma once
// The front end: the main menu and every page reached from it. One screen
// that loads every page at Enter into one GUI manager and moves between them
// with SwitchTo; it listens to the widgets it hands itself to, and ends by
// naming a successor (a mission to play, or none to quit). It draws only
// 2-D overlays.
#include <cstdint>
#include <string>
#include <vector>

#include "game/app/input/input_manager.h"
#include "game/app/screen.h"
#include "game/gui/gui_listener.h"
#include "game/screens/highscore_table.h"
#include "game/screens/menu_list.h"
#include "game/screens/mission_description.h"
#include "game/screens/page_keys.h"

class cGuiManager;
class cGuiElement;
class cLoadingOverlay;
class cSaveGameRecord;
class cSpriteSheet;
class VisScreenMask_cl;
struct VVideoMode;

// The display-mode table of the video options page.
constexpr int DISPLAY_ADAPTERS = 16;
constexpr int DISPLAY_RESOLUTIONS = 512;
constexpr int DISPLAY_RATES = 128;

struct cDisplayResolution {
  int32_t m_iWidth = 0;
  int32_t m_iHeight = 0;
  int32_t m_iRates[DISPLAY_RATES] = {};  // Hz, in the order found; 0 ends
};

struct cDisplayAdapterInfo {
  char m_szName[256] = {};      // empty: no such adapter
  int32_t m_iSamples[16] = {};  // 0 first, then 2, 4, 8 as offered; 0 ends
  cDisplayResolution m_Modes16[DISPLAY_RESOLUTIONS];
  cDisplayResolution m_Modes32[DISPLAY_RESOLUTIONS];
};

// Orders modes by area, then refresh rate, then depth: -1, 0 or 1.
int CompareDisplayModes(const VVideoMode& p, const VVideoMode& q);
// The resolutions of sorted modes: at least 800 x 600, at most 512, the
// rates of one size together (at most 128).
void BuildResolutionList(cDisplayResolution* list, const VVideoMode* modes, int count);
// The largest entry no larger than the target in either dimension, else 0.
int BestFitResolution(const cDisplayResolution* list, int width, int height);
int BestFitRate(const cDisplayResolution& resolution, int rate);
int BestFitSamples(const int32_t* levels, int level);

// The names the control page shows for an action and a POV direction.
const char* GetControlActionName(int action);
const char* GetPovDirectionName(float angle);

// A control the input manager saw pressed, moved or deflected.
struct cMenuDetectedControl {
  bool m_bDetected = false;
  InputDeviceId m_Id{};
  std::string m_DeviceName;
  int m_iType = 0;
  std::string m_ControlName;
  int m_iKind = 0;
  int m_iIndex = 0;
  float m_fValue = 0;
};

// One listed savegame of the load page.
struct cLoadGameEntry {
  char m_szName[260] = {};      // the file name without ".savegame"
  char m_szDate[64] = {};       // the file's last write, local short date
  char m_szMissions[128] = {};  // the missions column
  char m_szPath[260] = {};      // DataPath("slots/") + file name
};

// One frame of the menus' input: from the input manager, or a test's source.
cMenuInputFrame ReadMenuInput();

// The navigation presses of a frame; a vertical and a horizontal press in
// one frame keep only the axis held further (a tie keeps the vertical).
struct cMenuNavigation {
  bool up = false, down = false, left = false, right = false, confirm = false;
  bool Any() const { return up || down || left || right || confirm; }
};
cMenuNavigation ReadNavigation(const cMenuInputFrame& input);

// The distance between the centres of two elements.
float DistanceBetweenCenters(const cGuiElement* a, const cGuiElement* b);

class cMenuScreen : public cScreen, public cGuiListener {
 public:
  static constexpr int kMissionCursorSheets = 6;
  static constexpr int kControlActions = 10;

  explicit cMenuScreen(bool continueCampaign);
  ~cMenuScreen() override;

  bool Enter() override;
  bool Leave() override;
  bool Update(float dt) override;

  bool OnMouseEnter(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseDown(cGuiElement* element, float x, float y, std::uint32_t pressed) override;
  bool OnMouseUp(cGuiElement* element, float x, float y, std::uint32_t released) override;
  bool OnCommand(cGuiElement* element, int code, const char* text, int length) override;

  // The rows of the highscore and load pages from their lists.
  void FillHighscoreRows();
  void FillLoadGameRows();

  // Read access for the screens that follow and for tests.
  cGuiManager* GetGui() const { return m_pGui; }
  bool IsContinue() const { return m_bContinue; }
  float GetCursorX() const { return m_fCursorX; }
  float GetCursorY() const { return m_fCursorY; }
  const VisScreenMask_cl* GetCursor() const { return m_pCursor; }
  float GetCreditsTime() const { return m_fCreditsTime; }
  int GetOptionsPage() const { return m_iOptionsPage; }
  void SetOptionsPage(int page) { m_iOptionsPage = page; }
  cMenuList<cHighscoreEntry>& HighscoreList() { return m_HighscoreList; }
  cMenuList<cLoadGameEntry>& LoadList() { return m_LoadList; }
  int GetControlFirstRow() const { return m_iControlFirstRow; }
  void SetControlFirstRow(int row) { m_iControlFirstRow = row; }
  const cSpriteSheet* GetMissionCursor(int i) const {
    return i >= 0 && i < kMissionCursorSheets ? m_pMissionCursor[i] : nullptr;
  }

 private:
  // The name of the active page, or "" without one.
  bool ActivePageIs(const char* name) const;
  cGuiElement* FindOnActivePage(const char* name) const;
  void SwitchTo(const char* page, int inType, int outType);
  void FocusByName(const char* name);

  // What a click on a button of a fixed name does; none for elements the
  // click handler matches by a part of their name or leaves to the options.
  struct cClickAction {
    const char* name;
    void (*run)(cMenuScreen& menu);
  };
  static const cClickAction* FindClickAction(const char* name);
  // The start page's name entry, focused with its cursor behind the text.
  void OpenNameEntry();

  // Enter's page groups.
  void BuildMainMenu();
  void BuildDialogs();
  void BuildCreditsPage();
  void BuildHighscorePage();
  void BuildOptionsApplyPage();

  // The campaign pages: name entry, mission map, briefing.
  void BuildNamePages();
  void BuildMissionPage();
  void SetUpCampaign();
  void BuildDebugMissionList(cGuiElement* page);
  // rebuild: after a savegame was loaded (countries kept and counted anew,
  // the page's navigation table replaced).
  void BuildMissionMap(cGuiElement* page, bool rebuild);
  // Names in the log each entry of a loaded campaign that no mission can be
  // started from, with the savegame's name; the campaign is taken as it is.
  static void ReportUnplayableEntries(const cSaveGameRecord& record);
  // The load, save and delete pages.
  void BuildLoadPages();
  void BuildLoadList(bool percent);
  void ShowLoadList();
  void SelectLoadRow(cGuiElement* button);
  void LoadSelected();
  void DeleteSelected();
  void OpenSaveName();
  void SaveFromPage(cGuiElement* page, bool askBeforeOverwrite);
  cGuiElement* ActiveNameEdit() const;
  void UpdateNextButton();
  void UpdateNameKeys(const cMenuInputFrame& input);
  void UpdateScanLine();
  void PlaceMissionCursor();
  // A press on the mission map acts where the pointer is, so the light is
  // there too: after a focus was set by name, the pointer is shown to the
  // page again, the country under the cross-hair takes the focus, and a
  // button the pointer is not on gives it up.
  void FocusWherePointerIs();
  // The mission map became the active page, or its focus was named.
  void MapEntered();
  // Keys steer the pointer on the map only as far as its picture stays on
  // the screen.
  void KeepKeyCursorOnScreen(float& dx, float& dy) const;
  void OnScreenKey(cGuiElement* key);
  void TakePlayerName();
  void StartChosenMission();
  void StartDebugMission();

 public:
  // The options pages.
  void BuildDisplayModeTables();
  void FillVideoOptions();
  void RefreshVideoLists();
  void OnVideoAdapterChanged();
  void OnVideoResolutionChanged();
  void OnVideoBitDepthChanged();
  void ApplyVideoOptions();
  void FillAudioOptions();
  void ApplyAudioOptions();
  void FillControlOptions();
  void RefreshControlRows();
  void UpdateKeyCapture();
  void AssignCapturedControl(int action, const InputDeviceId& id, int kind, int index, float value);
  void ApplyControlOptions();
  // The binding text of an action on the selected device.
  std::string BindingText(int action) const;
  const cDisplayAdapterInfo* DisplayAdapters() const { return m_pDisplayAdapters; }
  int VideoAdapter() const { return m_iVideoAdapter; }
  int VideoResolution() const { return m_iVideoResolution; }
  int VideoBitDepth() const { return m_iVideoBitDepth; }
  int VideoRefresh() const { return m_iVideoRefresh; }
  int VideoMultisampling() const { return m_iVideoMultisampling; }
  bool IsCapturing() const { return m_bKeyCapture; }
  int GetControlDevice() const { return m_iControlDevice; }
  void SetControlDevice(int record) { m_iControlDevice = record; }
  const cInputActionSlot* ControlBindings(int action) const {
    return action >= 0 && action < kControlActions ? m_ControlBindings[action] : nullptr;
  }

  // The briefing page of a country of the map, and its chosen mission.
  void ShowMissionBriefing(cGuiElement* country, const char* countryText);
  void ShowBriefingMission();
  const std::vector<cMissionDescription*>& Missions() const { return m_Missions; }
  const std::vector<std::string>& Countries() const { return m_Countries; }
  int GetSelectedMission() const { return m_iSelectedMission; }

 private:
  // Update's parts.
  void UpdateCredits(float dt);
  template <class Entry>
  void ScrollList(cMenuList<Entry>& list, const cMenuInputFrame& input, float dt, bool highscore);
  template <class Entry, class Refill>
  void PressScrollButton(cMenuList<Entry>& list, int direction, Refill refill);

  // Page actions.
  void OpenCredits();
  void OpenHighscore();
  void ReturnFromApply();
  void ReadHighscoreEntries();

  // The options pages' parts.
  void BuildOptionsPages();
  void BuildControlPage(cGuiElement* page);
  const cDisplayResolution* ModeList(int adapter, int depth) const;
  const cDisplayResolution* ChosenMode() const;
  // The chosen mode's refresh rate at the working index; 0 without one.
  int ChosenRate() const;
  void ShowApplyMessage(int textId);
  void EndVideoPreviews();
  void SwitchOptionsTab(const char* page, int index);
  void FillVideoPage();
  void RefreshVideoPage();
  bool OnVideoPageMouseDown(cGuiElement* element);
  bool OnVideoPageCommand(cGuiElement* element, int code);
  bool OnOptionsPageMouseDown(cGuiElement* element);
  bool OnOptionsPageCommand(cGuiElement* element, int code);
  cInputDevice* SelectedControlDevice() const;
  void StartCapture(cGuiElement* field);
  void EndCapture(cGuiElement* page);

  cGuiManager* m_pGui = nullptr;
  std::vector<cMissionDescription*> m_Missions;
  int32_t m_iSelectedMission = 0;
  bool m_bContinue = false;
  cMenuList<cHighscoreEntry> m_HighscoreList;
  cMenuList<cLoadGameEntry> m_LoadList;
  int32_t m_iOptionsPage = 0;
  cGuiElement* m_pCaptureField = nullptr;
  bool m_bKeyCapture = false;
  int32_t m_iControlFirstRow = 0;
  int32_t m_iControlDevice = 0;
  cInputActionSlot m_ControlBindings[kControlActions][INPUT_MAX_DEVICES];
  bool m_ControlUseDevice[INPUT_MAX_DEVICES] = {};
  cMenuDetectedControl m_HeldControl;
  float m_fSavedCursorX = 0;
  float m_fSavedCursorY = 0;
  int32_t m_iVideoAdapter = 0;
  int32_t m_iVideoResolution = 0;
  int32_t m_iVideoBitDepth = 0;
  int32_t m_iVideoRefresh = 0;
  int32_t m_iVideoMultisampling = 0;
  float m_fCreditsTime = 0;
  // Set while a key or the pad activates the focused element, so that a
  // scroll button tells a key press from a held mouse button.
  bool m_bKeyActivation = false;
  cDisplayAdapterInfo* m_pDisplayAdapters = nullptr;
  int32_t m_iSoundMouseOver = -1;
  int32_t m_iSoundMouseDown = -1;
  VisScreenMask_cl* m_pCursor = nullptr;
  float m_fCursorX = 0;
  float m_fCursorY = 0;
  cSpriteSheet* m_pMissionCursor[kMissionCursorSheets] = {};
  // A focus was set by name on the mission map: FocusWherePointerIs runs
  // before the next input and before the frame is drawn.
  bool m_bMapFocusPending = false;
  // The mouse has moved or clicked since the menu was entered.
  bool m_bMouseUsed = false;
  // The map was last entered by a key (or before any mouse use): only then
  // does its pointer go to what a press acts on. A mouse player's pointer
  // stays where they left it.
  bool m_bMapEnteredByKeys = false;
  // Navigation presses not acted on yet, oldest first: 0 up, 1 down, 2
  // left, 3 right, 4 confirm.
  static constexpr int kNavQueueMost = 8;
  int m_NavQueue[kNavQueueMost] = {};
  int m_iNavQueued = 0;
  // The page the waiting presses were made on.
  const cGuiElement* m_pNavQueuePage = nullptr;
  // Keys held as a page of the menu opens press nothing on it.
  cPageKeys m_PageKeys;
  std::vector<std::string> m_Countries;
};

// The menu's process-wide state: the mouse buttons of the previous frame,
// and the guard against a second enumerator change handled inside one.
extern int s_iMenuLastButtons;
extern bool s_bMenuEnumGuard;

// The screen file of the main menu, below the installation folder.
inline constexpr const char* kMainMenuFile = "gfx/screens/menu/screen.xml";
// Why the last menu that entered has no main menu to show (its screen file
// refused, or without the page "mainmenu"), as the line it gave vision.log;
// empty when it had one. Such a menu quits at once: the program ends with
// an error box instead of a window from which no mission can start.
const std::string& MainMenuRefusal();
