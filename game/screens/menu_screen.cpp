/*
 * Runs the main menu: Enter loads the pages, gives their widgets texts and a listener and opens
 * the first page, Update drives them once a frame, and Leave frees what was made. Each frame of
 * input goes either to the pointer or to a queue of navigation steps. The GUI then calls back into
 * OnMouseDown and OnCommand, which find the action by the element's name. Actions mostly fill a
 * list or switch the page. Entering the mission map only sets a flag, which Update settles outside
 * the GUI's event handling. The list fillers write the entries from the first shown row onward
 * into eleven fixed rows.
 */
#include "game/screens/menu_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/audio/effect_library.h"
#include "game/app/audio/music_player.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/input/input_manager.h"
#include "game/app/paths.h"
#include "game/app/resources.h"
#include "game/gui/gui_button.h"
#include "game/gui/gui_edit.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/sprite_sheet.h"
#include "game/gui/text_object.h"
#include "game/screens/loading_overlay.h"
#include "game/screens/menu_screen_testing.h"
#include "game/screens/screen_widgets.h"
#include "platform/engine/entity.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"

// The button mask last handed to the GUI. Update compares each frame's mask with it to notice a
// press or a release, so it has to change together with the OnMouse call. It belongs to the file,
// not to a menu object, and so outlives a single menu.
int s_iMenuLastButtons = 0;
// True while an options page handles a changed enum field. A change that the handler itself makes
// and that comes back through OnCommand is then ignored instead of starting the handler again.
bool s_bMenuEnumGuard = false;

namespace {
// Why the last Enter found no usable main menu. Enter empties it before its check, so a successful
// load leaves it empty.
std::string g_MainMenuRefusal;
}  // namespace

const std::string& MainMenuRefusal() { return g_MainMenuRefusal; }

namespace {

using namespace ScreenWidgets;

// When set, this replaces the devices as the source of every menu frame; null means the real input
// manager is read.
MenuScreenTesting::InputSource g_InputSource = nullptr;

// Built-in text of the main menu's build label.
constexpr const char* kBuildText = "Built Thu Feb  8 15:27:38 2007";

// Speed of the keyboard-steered cursor, pixels a second; list scroll rows a
// second while a scroll button is held.
constexpr float kCursorKeySpeed = 250.0f;
// At 5 rows a second a held button moves the list by one row about every 0.2 seconds.
constexpr float kScrollRowsPerSecond = 5.0f;

// Collects one frame of input so that the rest of the menu reads a single snapshot. Actions 0 to 3
// are up, down, left and right, and 4 and 5 both confirm; only these six have a held strength.
cMenuInputFrame ReadDevices() {
  cMenuInputFrame frame;
  cInputManager& input = *g_App.m_Input;
  frame.m_fMouseDX = input.GetMouseDeltaX();
  frame.m_fMouseDY = input.GetMouseDeltaY();
  frame.m_iMouseButtons = input.GetMouseButtons();
  frame.m_iMouseWheel = input.GetMouseWheel();
  for (int a = 0; a < 6; ++a) frame.m_fHeld[a] = input.GetAction(a, false, true, 0);
  for (int a = 0; a < kMenuActionCount; ++a) {
    frame.m_bPressed[a] = input.HasActionChanged(a);
    frame.m_bDown[a] = input.GetActionRecord(a).m_bPressed != 0;
  }
  // The flags above tell which actions changed but not in what order. The press list keeps the
  // order, which Update's navigation queue depends on.
  for (int i = 0; i < input.GetPressCount(); ++i) frame.AddPress(input.GetPress(i));
  return frame;
}

// A missing page, a missing child or a child of another type is passed over, so a screen file may
// leave out a button. A null listener keeps whichever listener the button already has.
void SetCaption(cGuiElement* page, const char* name, int textId, cGuiListener* listener) {
  if (!page) return;
  auto* button = As<cGuiButton>(page->FindChild(name));
  if (!button) return;
  button->SetCaption(Text(textId));
  if (listener) button->SetListener(listener);
}

void SetLabel(cGuiElement* page, const char* name, const char* text, cGuiListener* listener) {
  if (!page) return;
  auto* label = As<cGuiLabel>(page->FindChild(name));
  if (!label) return;
  label->SetText(text);
  if (listener) label->SetListener(listener);
}

// A negative slot plays nothing.
void PlaySound(int slot) {
  if (slot >= 0) g_App.m_SoundBank->Play(slot, false);
}

}  // namespace

cMenuInputFrame ReadMenuInput() { return g_InputSource ? g_InputSource() : ReadDevices(); }

// Reduces a frame to single directions. When both axes are pressed, the one held further wins:
// with left held at 0.8 and up at 0.5, up is dropped. Equal strengths keep the vertical one.
cMenuNavigation ReadNavigation(const cMenuInputFrame& input) {
  cMenuNavigation n;
  n.up = input.m_bPressed[0];
  n.down = input.m_bPressed[1];
  n.left = input.m_bPressed[2];
  n.right = input.m_bPressed[3];
  n.confirm = input.m_bPressed[4] || input.m_bPressed[5];
  if ((n.up || n.down) && (n.left || n.right)) {
    const float h = std::max(input.m_fHeld[2], input.m_fHeld[3]);
    const float v = std::max(input.m_fHeld[0], input.m_fHeld[1]);
    if (h > v) {
      n.up = n.down = false;
    } else {
      n.left = n.right = false;
    }
  }
  return n;
}

namespace MenuScreenTesting {
void SetInputSource(InputSource source) { g_InputSource = source; }
// Puts the file's own state back to its starting values, including the last button mask. A mask
// left at 1 would make the next menu's first idle frame look like a button release.
void Reset() {
  g_InputSource = nullptr;
  SetDetectSource(nullptr);
  s_iMenuLastButtons = 0;
  s_bMenuEnumGuard = false;
  g_MainMenuRefusal.clear();
}
}  // namespace MenuScreenTesting

cMenuScreen::cMenuScreen(bool continueCampaign) : m_bContinue(continueCampaign) {}

cMenuScreen::~cMenuScreen() {
  // A menu destroyed without Leave (a failed Enter) still frees what it made.
  Leave();
}

bool cMenuScreen::ActivePageIs(const char* name) const {
  return m_pGui && m_pGui->GetActive() && m_pGui->GetActive()->IsNamed(name);
}

cGuiElement* cMenuScreen::FindOnActivePage(const char* name) const {
  if (!m_pGui || !m_pGui->GetActive()) return nullptr;
  return m_pGui->GetActive()->FindChild(name);
}

// The map test comes after the switch because it asks for the active page, which must already be
// the new one.
void cMenuScreen::SwitchTo(const char* page, int inType, int outType) {
  // A page missing from the screen files is skipped: switching to it would
  // leave the menu without an active page and so without a way back.
  if (!m_pGui || !m_pGui->Find(page)) return;
  m_pGui->SwitchTo(page, inType, outType);
  // The map is settled against the pointer whichever way it was entered
  // (a new campaign, a won mission, a loaded savegame, back from a page).
  if (ActivePageIs("startMission")) MapEntered();
}

// Only notes the entry; FocusWherePointerIs does the work when Update next reaches it. The map
// counts as entered by keys while a key activation is running, or when the mouse has not been
// touched since Enter.
void cMenuScreen::MapEntered() {
  m_bMapFocusPending = true;
  m_bMapEnteredByKeys = m_bKeyActivation || !m_bMouseUsed;
}

void cMenuScreen::FocusByName(const char* name) {
  if (!m_pGui) return;
  m_pGui->FocusByName(name);
  // Settled outside the GUI's own event handling, which may be running.
  if (ActivePageIs("startMission")) MapEntered();
}

bool cMenuScreen::Enter() {
  // Entities left from a mission go; the first three of the table stay.
  const auto& entities = Vision::Game.GetEntities();
  // The loop counts down, so a removal that shortens the table moves only entries already visited.
  // With five entities it removes indices 4 and 3; with three or fewer the condition fails at once
  // and nothing is removed.
  for (std::size_t i = entities.size(); i-- > 3;)
    if (entities[i]) entities[i]->Remove();

  cLoadingOverlay overlay;
  overlay.Draw(0);

  g_App.m_Timer.Resume();
  g_EffectLibrary.ReleaseAll();
  m_iSoundMouseOver = g_EffectLibrary.GetEffect("menu/mouseover", 0, 16);
  m_iSoundMouseDown = g_EffectLibrary.GetEffect("menu/mousedown", 0, 4);

  g_guiFocusedElement = nullptr;
  g_guiDrawOrder = 0;

  m_HighscoreList.Reset();
  m_LoadList.Reset();
  m_iOptionsPage = 0;
  m_pCaptureField = nullptr;
  m_bKeyCapture = false;
  m_bMouseUsed = false;
  m_bMapEnteredByKeys = false;
  m_iControlFirstRow = 0;
  m_iControlDevice = 0;
  m_iVideoAdapter = m_iVideoResolution = m_iVideoBitDepth = m_iVideoRefresh = m_iVideoMultisampling = 0;
  m_fCreditsTime = 0;
  // Freeing the old array first lets Enter run again without leaking it; on the first run the
  // pointer is expected to be null, which delete accepts. The parentheses value-initialise the new
  // entries.
  delete[] m_pDisplayAdapters;
  m_pDisplayAdapters = new cDisplayAdapterInfo[DISPLAY_ADAPTERS]();

  m_fCursorX = Vision::Video.GetScreenWidth() * 0.5f;
  m_fCursorY = Vision::Video.GetScreenHeight() * 0.5f;
  m_pCursor = CreateScreenMask(ResolveTextureFile(InstallPath("gfx/screens/c_normal")), 0, 0);
  for (auto*& sheet : m_pMissionCursor) sheet = new cSpriteSheet(InstallPath("gfx/screens/menu/missionCursor"));
  if (!m_pCursor) return false;

  // One starting frame for each cursor sheet: sheets 2 and 3 share frame 2, and sheets 4 and 5
  // share frame 3. All six start hidden.
  static constexpr int kCursorFrames[kMissionCursorSheets] = {0, 1, 2, 2, 3, 3};
  for (int i = 0; i < kMissionCursorSheets; ++i) {
    m_pMissionCursor[i]->SetFrame(static_cast<float>(kCursorFrames[i]), true);
    m_pMissionCursor[i]->SetVisible(false);
    m_pMissionCursor[i]->SetOrder(-100000);
  }
  m_pCursor->SetPos(m_fCursorX, m_fCursorY);
  m_pCursor->SetOrder(-99999);
  m_pCursor->SetVisible(true);

  m_pGui = new cGuiManager();
  overlay.Draw(0.1f);
  const std::string menuFile = InstallPath(kMainMenuFile);
  // Only this result decides whether the menu can run. The briefing file is loaded into the same
  // GUI, but its result is not looked at.
  const bool menuLoaded = m_pGui->Load(menuFile.c_str());
  m_pGui->Load(InstallPath("gfx/screens/menu/briefing.xml"));
  // Without its main menu the game would show a window with nothing to
  // click and no way into a mission: this menu quits, and the program says
  // why. The one load of the pages is also the check.
  g_MainMenuRefusal.clear();
  if (!menuLoaded || !m_pGui->Find("mainmenu")) {
    // The message tells the two failures apart: a file that did not load, and one that loaded but
    // has no page named mainmenu.
    g_MainMenuRefusal = "Main menu \"" + menuFile + "\" cannot be loaded: " +
                        (menuLoaded ? "it has no page \"mainmenu\"" : "its screen file is refused");
    Vision::Error.Log(g_MainMenuRefusal.c_str());
    delete m_pGui;
    m_pGui = nullptr;
    // The same request that the quit dialog's yes button makes.
    SetNext(nullptr);
    return false;
  }

  // The builders look up pages by name, so they have to run after both files are loaded and before
  // the first page opens. Those for the main menu, dialogs, credits, highscores and options apply
  // page skip a page that is missing.
  BuildMainMenu();
  overlay.Draw(0.2f);
  BuildDialogs();
  overlay.Draw(0.3f);
  BuildNamePages();
  BuildMissionPage();
  overlay.Draw(0.4f);
  BuildCreditsPage();
  overlay.Draw(0.5f);
  BuildHighscorePage();
  overlay.Draw(0.6f);
  BuildLoadPages();
  overlay.Draw(0.7f);
  BuildOptionsPages();
  overlay.Draw(0.8f);
  overlay.Draw(0.9f);
  overlay.Draw(1.0f);
  BuildOptionsApplyPage();

  g_guiFocusedElement = nullptr;
  if (m_bContinue) {
    SwitchTo("startMission", GUI_FADE_NONE, GUI_FADE_HIDE);
    FocusByName("btnMissionSave");
  } else {
    SwitchTo("mainmenu", GUI_FADE_NONE, GUI_FADE_HIDE);
  }

  BuildDisplayModeTables();
  g_MusicPlayer.Play("menu", 0.1f, 0.0f);
  return true;
}

// Each pointer is set to null after its delete and the mission list is emptied, so a second call
// does nothing harmful. That matters because the destructor calls Leave again after a normal
// Leave.
bool cMenuScreen::Leave() {
  delete m_pCursor;
  m_pCursor = nullptr;
  for (auto*& sheet : m_pMissionCursor) {
    delete sheet;
    sheet = nullptr;
  }
  // The focused element is a global pointer that can point into the GUI deleted next, so it is
  // cleared first.
  if (m_pGui && g_guiFocusedElement) g_guiFocusedElement = nullptr;
  delete m_pGui;
  m_pGui = nullptr;
  delete[] m_pDisplayAdapters;
  m_pDisplayAdapters = nullptr;
  m_pCaptureField = nullptr;
  m_bKeyCapture = false;
  // The menu owns the missions in this list; clearing the vector alone would free only the
  // pointers.
  for (auto* mission : m_Missions) delete mission;
  m_Missions.clear();
  return true;
}

void cMenuScreen::BuildMainMenu() {
  cGuiElement* page = m_pGui->Find("mainmenu");
  if (!page) return;
  SetCaption(page, "btnStart", 1001, this);
  SetCaption(page, "btnLoad", 1002, this);
  SetCaption(page, "btnOptions", 1003, this);
  SetCaption(page, "btnCredits", 1004, this);
  SetCaption(page, "btnHighscore", 1005, this);
  SetCaption(page, "btnQuit", 1006, this);
  SetLabel(page, "lblBuild", kBuildText, nullptr);
}

void cMenuScreen::BuildDialogs() {
  // One row for each yes/no question. The text ids follow no common order (the quit question has
  // no at 1103 and yes at 1102, the delete question no at 1152 and yes at 1153), so each button
  // spells out its own.
  struct Dialog {
    const char* page;
    const char* label;
    int labelText;
    const char* no;
    int noText;
    const char* yes;
    int yesText;
  };
  static constexpr Dialog kDialogs[] = {
      {"mainmenuquit", "lblQuit", 1101, "btnQuitNo", 1103, "btnQuitYes", 1102},
      {"mainmenuquitgame", "lblQuitGame", 1125, "btnQuitGameNo", 1144, "btnQuitGameYes", 1143},
      {"mainmenudeletegame", "lblDeleteGame", 1093, "btnDeleteGameNo", 1152, "btnDeleteGameYes", 1153},
      {"mainmenuoverwritegame", "lblOverwriteGame", 1149, "btnOverwriteNo", 1150, "btnOverwriteYes", 1151},
  };
  for (const Dialog& d : kDialogs) {
    cGuiElement* page = m_pGui->Find(d.page);
    if (!page) continue;
    SetLabel(page, d.label, Text(d.labelText), this);
    SetCaption(page, d.no, d.noText, this);
    SetCaption(page, d.yes, d.yesText, this);
  }
}

void cMenuScreen::BuildCreditsPage() {
  cGuiElement* page = m_pGui->Find("credits");
  if (!page) return;
  SetCaption(page, "btnCreditsBack", 1014, this);
  SetLabel(page, "lblCredits", Text(1158), nullptr);
}

void cMenuScreen::BuildHighscorePage() {
  cGuiElement* page = m_pGui->Find("highscore");
  if (!page) return;
  SetLabel(page, "lblHighscore", Text(1008), nullptr);
  SetLabel(page, "lblHighscoreHeaderName", Text(1009), nullptr);
  SetLabel(page, "lblHighscoreHeaderScore", Text(1010), nullptr);
  SetLabel(page, "lblHighscoreHeaderMission", Text(1011), nullptr);
  SetCaption(page, "btnHighscoreBack", 1007, this);
  Listen(page, "btnHighscoreScrollUp", this);
  Listen(page, "btnHighscoreScrollDown", this);
}

void cMenuScreen::BuildOptionsApplyPage() {
  cGuiElement* page = m_pGui->Find("optionsApply");
  if (!page) return;
  SetCaption(page, "btnOptionsApplyOK", 1058, this);
}

// The order of the steps matters. The pointer comes first, because a frame it takes cancels
// navigation; list scrolling follows, so a scroll button pressed in this frame already counts;
// navigation and the GUI's own update come last. The result is false on every path.
bool cMenuScreen::Update(float dt) {
  if (!m_pGui) return false;
  // A failed Enter leaves no pages; nothing to drive then.
  cMenuInputFrame input = ReadMenuInput();
  m_PageKeys.Filter(input, m_pGui->GetActive());
  // Stays true until the next Enter. MapEntered uses it to tell a player on keys or pad from one
  // who has used the mouse.
  if (input.m_fMouseDX != 0 || input.m_fMouseDY != 0 || input.m_iMouseButtons != 0) m_bMouseUsed = true;

  // While a key is being captured the frame ends here, so the key pressed for a control setting
  // does not also move the focus, scroll a list or press a button.
  if (m_bKeyCapture) {
    UpdateKeyCapture();
    m_pGui->Update(dt);
    return false;
  }

  UpdateCredits(dt);

  float dx = input.m_fMouseDX;
  float dy = input.m_fMouseDY;
  int buttons = input.m_iMouseButtons;
  const bool onMap = ActivePageIs("startMission");
  if (onMap) UpdateScanLine();
  // Settles a map entry left over from Enter or from an earlier frame. The second call near the
  // end catches one caused by a click or a key in this same frame.
  if (m_bMapFocusPending) FocusWherePointerIs();

  // Keys held on the map steer the pointer, also where the screen's edge
  // holds it still: they never count as navigation there.
  bool keySteered = false;
  // Keys steer only while the mouse is idle, with no movement and no button change. At 250 pixels
  // a second, right held fully for a frame of 0.02 seconds moves the pointer 5 pixels.
  if (onMap && dx == 0 && dy == 0 && buttons == s_iMenuLastButtons) {
    dx = (input.m_fHeld[3] - input.m_fHeld[2]) * kCursorKeySpeed * dt;
    dy = (input.m_fHeld[1] - input.m_fHeld[0]) * kCursorKeySpeed * dt;
    // Taken before the next call, so a held key counts as steering whatever becomes of the
    // movement at the screen's edge.
    keySteered = dx != 0 || dy != 0;
    KeepKeyCursorOnScreen(dx, dy);
    // Keys click only while the mouse's buttons are up. A button still held
    // from the click that opened the map would otherwise be let go here and
    // taken as a new press on the next frame, over whatever lies under the
    // pointer on the map.
    if (buttons == 0) buttons = (input.m_bPressed[4] || input.m_bPressed[5]) ? 1 : 0;
  }

  bool mouseUsed = false;
  if (keySteered || dx != 0 || dy != 0 || buttons != s_iMenuLastButtons) {
    mouseUsed = true;
    // Brings back the pointer that a navigation step hid. On the map it stays as it is, since
    // PlaceMissionCursor handles the cursor there.
    if (m_pCursor && !m_pCursor->IsVisible() && !onMap) m_pCursor->SetVisible(true);
    if (dx != 0 || dy != 0) {
      m_fCursorX = std::clamp(m_fCursorX + dx, 0.0f, static_cast<float>(Vision::Video.GetScreenWidth()));
      m_fCursorY = std::clamp(m_fCursorY + dy, 0.0f, static_cast<float>(Vision::Video.GetScreenHeight()));
      if (onMap) PlaceMissionCursor();
    }
    if (m_pCursor) m_pCursor->SetPos(m_fCursorX, m_fCursorY);
    // Clicks made by keys are stored too. A confirm on the map sends 1 and stores it; in the next
    // frame the mouse's real 0 differs from it, so the GUI gets the matching release without
    // further code.
    s_iMenuLastButtons = buttons;
    m_pGui->OnMouse(m_fCursorX, m_fCursorY, static_cast<std::uint32_t>(buttons));
  }

  UpdateNameKeys(input);

  // The navigation presses wait in the order they came and act one a
  // frame: a key typed in the frame of another (Down, then Return) acts in
  // the next frame instead of being lost. A frame the mouse takes drops
  // them, and so does a page change.
  // A press belongs to the page it was made on: those still waiting when a
  // page opens are dropped with the mouse's.
  if (m_pGui->GetActive() != m_pNavQueuePage) m_iNavQueued = 0;
  // Remembered after the pointer step, so a page opened by a click in this frame already counts as
  // the new one. A page opened by a key further down is noticed in the next frame.
  m_pNavQueuePage = m_pGui->GetActive();
  if (mouseUsed) {
    m_iNavQueued = 0;
  } else {
    // A vertical and a horizontal press in one frame keep only the axis
    // held further (a tie keeps the vertical): a pad's diagonal is one
    // direction.
    bool vertical = false, horizontal = false;
    for (int i = 0; i < input.m_iPresses; ++i) {
      vertical = vertical || input.m_Presses[i] == 0 || input.m_Presses[i] == 1;
      horizontal = horizontal || input.m_Presses[i] == 2 || input.m_Presses[i] == 3;
    }
    // With right held at 0.9 and down at 0.4 this is true and the vertical presses are dropped
    // below. At equal strength it is false and the horizontal ones go.
    const bool horizontalWins =
        vertical && horizontal &&
        std::max(input.m_fHeld[2], input.m_fHeld[3]) > std::max(input.m_fHeld[0], input.m_fHeld[1]);
    for (int i = 0; i < input.m_iPresses; ++i) {
      const int action = input.m_Presses[i];
      if (action < 0 || action > 5) continue;
      // Actions 0 and 1 are vertical, so the comparison is true exactly for the losing axis: if
      // horizontal wins, 0 and 1 are skipped, otherwise 2 and 3. The last test lets confirm
      // through in both cases.
      if (vertical && horizontal && (action <= 1) == horizontalWins && action <= 3) continue;
      // Both confirm actions are stored as 4, so one test is enough later. Once the queue is full,
      // further presses are dropped.
      if (m_iNavQueued < kNavQueueMost) m_NavQueue[m_iNavQueued++] = action == 5 ? 4 : action;
    }
  }
  // Stays at -1 when nothing waits, which matches none of the directions nor confirm.
  int step = -1;
  if (m_iNavQueued > 0) {
    step = m_NavQueue[0];
    for (int i = 1; i < m_iNavQueued; ++i) m_NavQueue[i - 1] = m_NavQueue[i];
    --m_iNavQueued;
  }
  const bool up = step == 0, down = step == 1, left = step == 2, right = step == 3, confirm = step == 4;

  if (!mouseUsed && (up || down || left || right || confirm)) {
    PlaySound(confirm ? m_iSoundMouseDown : m_iSoundMouseOver);
    if (m_pCursor) m_pCursor->SetVisible(false);
    // Moves the GUI's pointer to a place outside the screen, so no element stays highlighted under
    // the hidden cursor while the focus moves. The menu's own cursor position is kept for the next
    // mouse movement.
    m_pGui->OnMouse(-1, -1, 0);
  }

  if (ActivePageIs("highscore")) ScrollList(m_HighscoreList, input, dt, true);
  if (ActivePageIs("loadgame")) ScrollList(m_LoadList, input, dt, false);

  if (!mouseUsed) {
    if (up) {
      m_pGui->NavigateUp();
    } else if (down) {
      m_pGui->NavigateDown();
    } else if (left) {
      m_pGui->NavigateLeft();
    } else if (right) {
      m_pGui->NavigateRight();
    } else if (confirm && !(input.m_iMouseButtons & 1)) {
      // Set only around Activate, so the handlers it calls can tell a key press from a click:
      // PressScrollButton then moves one row at once, and MapEntered notes an entry by keys.
      m_bKeyActivation = true;
      m_pGui->Activate();
      m_bKeyActivation = false;
    }
  }

  if (m_bMapFocusPending) FocusWherePointerIs();
  m_pGui->Update(dt);
  return false;
}

template <class Entry>
void cMenuScreen::ScrollList(cMenuList<Entry>& list, const cMenuInputFrame& input, float dt, bool highscore) {
  auto refill = [&] {
    if (highscore) {
      FillHighscoreRows();
    } else {
      FillLoadGameRows();
    }
  };
  // This is 0 when the list has eleven entries or fewer, so every limit below then keeps the first
  // row at 0.
  const int last = list.LastFirstRow();
  // A direction lasts only as long as the left button is down, even if the release never reached
  // OnMouseUp.
  if (!(input.m_iMouseButtons & 1)) list.m_iScrollDirection = 0;
  // The wheel goes before a held button and moves one row a frame, however far it was turned.
  if (input.m_iMouseWheel > 0) {
    list.m_iFirstRow = std::max(list.m_iFirstRow - 1, 0);
    refill();
  } else if (input.m_iMouseWheel < 0) {
    list.m_iFirstRow = std::min(list.m_iFirstRow + 1, last);
    refill();
  } else if (list.m_iScrollDirection != 0) {
    list.m_fScrollAccumulator += kScrollRowsPerSecond * dt;
    // The row waits until the sum passes 1. At 0.05 seconds a frame each frame adds 0.25, so the
    // fifth frame reaches 1.25, moves one row and keeps 0.25 for the next.
    if (list.m_fScrollAccumulator > 1.0f) {
      // A long frame may owe several rows: 0.5 seconds adds 2.5, which moves two rows and leaves
      // 0.5. The row can run past either end here and is brought back into range after the loop.
      while (list.m_fScrollAccumulator >= 1.0f) {
        list.m_fScrollAccumulator -= 1.0f;
        list.m_iFirstRow += list.m_iScrollDirection;
      }
      list.m_iFirstRow = std::clamp(list.m_iFirstRow, 0, last);
      refill();
    }
  }
}

// A scroll button held with the mouse scrolls while it is held (the list
// step of Update). Pressed by a key or the pad, no mouse button is down and
// the next frame would let the direction go before any row moved: such a
// press moves the list by one row at once.
template <class Entry, class Refill>
void cMenuScreen::PressScrollButton(cMenuList<Entry>& list, int direction, Refill refill) {
  // A click only sets the direction; the rows move in ScrollList, which runs later in the same
  // frame.
  if (!m_bKeyActivation) {
    list.m_iScrollDirection = direction;
    return;
  }
  const int row = std::clamp(list.m_iFirstRow + direction, 0, list.LastFirstRow());
  // At either end the clamp gives the same row again, and the rows need no refill.
  if (row == list.m_iFirstRow) return;
  list.m_iFirstRow = row;
  refill();
}

void cMenuScreen::UpdateCredits(float dt) {
  auto* credits = As<cGuiLabel>(FindOnActivePage("lblCredits"));
  if (!credits) return;
  m_fCreditsTime += dt;
  // The text rests for 3 seconds and then rises 16 pixels a second, so after 5 seconds it is 32
  // pixels up.
  const float offset = std::max(0.0f, m_fCreditsTime - 3.0f) * 16.0f;
  float width = 0, height = 0;
  if (const cTextObject* text = credits->GetTextObject()) text->GetScaledSize(width, height);
  credits->SetTextOffset(0, -offset);
  // Once the text has risen by its full height, the logos fade in over the next 16 pixels, which
  // takes one second. Without a text object the height is 0 and the fade starts as soon as the
  // text would move.
  if (offset >= height) {
    if (cGuiElement* logos = FindOnActivePage("logos")) {
      logos->SetVisible(true);
      logos->SetAlpha(std::min(1.0f, (offset - height) / 16.0f));
    }
  }
}

bool cMenuScreen::OnMouseEnter(cGuiElement*, float, float, std::uint32_t) {
  PlaySound(m_iSoundMouseOver);
  return false;
}

// Both lists are stopped whichever element the button was released over, since the pointer may
// have left the scroll button by then. Clearing the sum makes the next hold start from a full
// interval.
bool cMenuScreen::OnMouseUp(cGuiElement*, float, float, std::uint32_t) {
  m_HighscoreList.m_iScrollDirection = 0;
  m_HighscoreList.m_fScrollAccumulator = 0;
  m_LoadList.m_iScrollDirection = 0;
  m_LoadList.m_fScrollAccumulator = 0;
  return false;
}

// Looks the name up without regard to case and returns null when no row matches, which lets
// OnMouseDown go on to names that carry a number or a key.
const cMenuScreen::cClickAction* cMenuScreen::FindClickAction(const char* name) {
  using M = cMenuScreen;
  // The table is static and shared by all menus, so each action gets the menu as its argument.
  // btnOverwriteYes names the SaveGameName page because the active page is the overwrite question
  // by then, while btnSaveGameNext can take the active one.
  static const cClickAction kActions[] = {
      {"btnMissionBriefingAccept", [](M& m) { m.StartChosenMission(); }},
      {"btnStart", [](M& m) { m.OpenNameEntry(); }},
      {"btnStartNext",
       [](M& m) {
         m.TakePlayerName();
         m.SwitchTo("startMission", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
         m.FocusByName("btnMissionSave");
       }},
      {"btnDebugMissionNext", [](M& m) { m.StartDebugMission(); }},
      {"btnStartBack", [](M& m) { m.SwitchTo("mainmenu", GUI_FADE_ALPHA, GUI_FADE_ALPHA); }},
      {"btnMissionBriefingBack", [](M& m) { m.SwitchTo("startMission", GUI_FADE_BRIGHT, GUI_FADE_ALPHA); }},
      {"btnMissionBack", [](M& m) { m.SwitchTo("mainmenuquitgame", GUI_FADE_ALPHA, GUI_FADE_BRIGHT); }},
      {"btnQuitGameNo",
       [](M& m) {
         m.SwitchTo("startMission", GUI_FADE_BRIGHT, GUI_FADE_ALPHA);
         m.FocusByName("btnMissionSave");
       }},
      {"btnQuitGameYes", [](M& m) { m.SwitchTo("mainmenu", GUI_FADE_ALPHA, GUI_FADE_ALPHA); }},
      {"btnSaveGameBack",
       [](M& m) {
         m.SwitchTo("startMission", GUI_FADE_BRIGHT, GUI_FADE_ALPHA);
         m.FocusByName("btnMissionSave");
       }},
      {"btnLoad",
       [](M& m) {
         // The page's state first: it opens on its first focus, or, with
         // no savegame to load, on the first button that acts.
         m.BuildLoadList(false);
         m.ShowLoadList();
         m.SwitchTo("loadgame", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
       }},
      {"btnLoadGameLoad", [](M& m) { m.LoadSelected(); }},
      {"btnDeleteGameYes", [](M& m) { m.DeleteSelected(); }},
      {"btnMissionSave", [](M& m) { m.OpenSaveName(); }},
      {"btnSaveGameNext", [](M& m) { m.SaveFromPage(m.m_pGui->GetActive(), true); }},
      {"btnOverwriteNo",
       [](M& m) {
         m.SwitchTo("startMission", GUI_FADE_BRIGHT, GUI_FADE_ALPHA);
         m.SwitchTo("SaveGameName", GUI_FADE_ALPHA, GUI_FADE_BRIGHT);
       }},
      {"btnOverwriteYes", [](M& m) { m.SaveFromPage(m.m_pGui->Find("SaveGameName"), false); }},
      {"btnLoadGameScrollUp", [](M& m) { m.PressScrollButton(m.m_LoadList, -1, [&m] { m.FillLoadGameRows(); }); }},
      {"btnLoadGameScrollDown", [](M& m) { m.PressScrollButton(m.m_LoadList, 1, [&m] { m.FillLoadGameRows(); }); }},
      {"btnLoadGameBack", [](M& m) { m.SwitchTo("mainmenu", GUI_FADE_ALPHA, GUI_FADE_ALPHA); }},
      {"btnLoadGameDelete", [](M& m) { m.SwitchTo("mainmenudeletegame", GUI_FADE_NONE, GUI_FADE_BRIGHT); }},
      {"btnDeleteGameNo", [](M& m) { m.SwitchTo("loadgame", GUI_FADE_BRIGHT, GUI_FADE_ALPHA); }},
      {"btnHighscore", [](M& m) { m.OpenHighscore(); }},
      {"btnCredits", [](M& m) { m.OpenCredits(); }},
      {"btnOptions",
       [](M& m) {
         m.SwitchTo("optionsControl", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
         // Page 2 is the control page in the numbering of ReturnFromApply, which uses it to go
         // back here after the apply message.
         m.m_iOptionsPage = 2;
         m.FillControlOptions();
       }},
      {"btnQuit", [](M& m) { m.SwitchTo("mainmenuquit", GUI_FADE_ALPHA, GUI_FADE_ALPHA); }},
      {"btnOptionsApplyOK", [](M& m) { m.ReturnFromApply(); }},
      {"btnCreditsBack", [](M& m) { m.SwitchTo("mainmenu", GUI_FADE_ALPHA, GUI_FADE_ALPHA); }},
      {"btnHighscoreBack", [](M& m) { m.SwitchTo("mainmenu", GUI_FADE_ALPHA, GUI_FADE_ALPHA); }},
      {"btnQuitNo", [](M& m) { m.SwitchTo("mainmenu", GUI_FADE_ALPHA, GUI_FADE_ALPHA); }},
      {"btnHighscoreScrollUp",
       [](M& m) { m.PressScrollButton(m.m_HighscoreList, -1, [&m] { m.FillHighscoreRows(); }); }},
      {"btnHighscoreScrollDown",
       [](M& m) { m.PressScrollButton(m.m_HighscoreList, 1, [&m] { m.FillHighscoreRows(); }); }},
      {"btnQuitYes", [](M& m) { m.SetNext(nullptr); }},
  };
  for (const cClickAction& action : kActions)
    if (strcasecmp(action.name, name) == 0) return &action;
  return nullptr;
}

void cMenuScreen::OpenNameEntry() {
  SwitchTo("startName", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
  FocusByName("editStartName");
  if (auto* edit = As<cGuiEdit>(FindOnActivePage("editStartName"))) {
    char text[64] = {};
    edit->GetText(text, sizeof text);
    // Puts the cursor behind the name already there, so typing adds to it.
    edit->SetCursor(static_cast<int>(std::strlen(text)));
  }
}

bool cMenuScreen::OnMouseDown(cGuiElement* element, float, float, std::uint32_t) {
  PlaySound(m_iSoundMouseDown);
  if (!element || !m_pGui) return false;
  // An element without a name is treated as an empty one. It matches no action and no prefix and
  // ends up with the options pages.
  const char* name = element->GetName() ? element->GetName() : "";

  // The mission map's countries carry their mission file.
  if (std::strncmp(name, "country", 7) == 0) {
    ShowMissionBriefing(element, reinterpret_cast<const char*>(element->GetUserData()));
    return true;
  }
  // Whole names are tried before the name families below, whose members differ by a number or key
  // and so have no row in the table. An action may switch the page, so nothing after it touches
  // the element.
  if (const cClickAction* action = FindClickAction(name)) {
    action->run(*this);
    return true;
  }
  if (strcasestr(name, "btnLoadGameListEntry")) {
    SelectLoadRow(element);
    return true;
  }
  // The on-screen keys of the name entries answer false.
  if (strncasecmp(name, "btnKey", 6) == 0) {
    OnScreenKey(element);
    return false;
  }
  return OnOptionsPageMouseDown(element);
}

bool cMenuScreen::OnCommand(cGuiElement* element, int code, const char* text, int length) {
  if (code == GUI_CMD_NAVIGATE) {
    // A navigation command has the form !command:target. For example,
    // !controlScrollDown:someButton scrolls the control list one row, or moves the focus to
    // someButton once the list is at its end. Anything else is answered with true and has no
    // effect.
    if (!text || length <= 0 || text[0] != '!') return true;
    char command[128] = {};
    // The text is copied by its given length, without relying on a closing zero, and the copy is
    // cut at 127 characters to leave room for one. A lone exclamation mark gives 0 characters, so
    // no colon is found and nothing happens.
    const int n = std::min(length - 1, 127);
    std::memcpy(command, text + 1, static_cast<std::size_t>(std::max(n, 0)));
    command[127] = 0;
    char* colon = std::strchr(command, ':');
    if (!colon) return true;
    *colon = 0;
    const char* target = colon + 1;
    if (strcasecmp(command, "controlScrollDown") == 0) {
      // The first row runs from 0 to 5. While it can still move, the rows shift and the focus
      // stays where it is.
      if (m_iControlFirstRow < 5) {
        ++m_iControlFirstRow;
        RefreshControlRows();
      } else {
        FocusByName(target);
      }
    } else if (strcasecmp(command, "controlScrollUp") == 0) {
      if (m_iControlFirstRow > 0) {
        --m_iControlFirstRow;
        RefreshControlRows();
      } else {
        FocusByName(target);
      }
    }
    return true;
  }
  if (code == GUI_CMD_ENUM_CHANGED) {
    // Refreshing one enum field may change others, so only the outermost change is passed on.
    if (!s_bMenuEnumGuard) {
      s_bMenuEnumGuard = true;
      OnOptionsPageCommand(element, code);
      s_bMenuEnumGuard = false;
    }
    return false;
  }
  if (code == GUI_CMD_SLIDER_CHANGED) OnOptionsPageCommand(element, code);
  return false;
}

void cMenuScreen::ShowLoadList() {
  cGuiElement* page = m_pGui ? m_pGui->Find("loadgame") : nullptr;
  if (!page) return;
  // With no savegame, neither deleting nor loading has anything to act on, so both buttons are
  // disabled. They are set again on each call because the list can become empty after a delete.
  const GuiButtonState state = m_LoadList.m_Entries.empty() ? GUI_BUTTON_DISABLED : GUI_BUTTON_NORMAL;
  for (const char* name : {"btnLoadGameDelete", "btnLoadGameLoad"})
    if (auto* button = As<cGuiButton>(page->FindChild(name))) button->SetState(state);
  FillLoadGameRows();
}

void cMenuScreen::OpenCredits() {
  m_fCreditsTime = 0;
  SwitchTo("credits", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
  if (auto* credits = As<cGuiLabel>(FindOnActivePage("lblCredits"))) credits->SetTextOffset(0, 0);
  if (cGuiElement* logos = FindOnActivePage("logos")) {
    // The page keeps its state between visits, and UpdateCredits leaves the logos visible at the
    // end, so they are hidden again before the text restarts.
    logos->SetVisible(false);
    logos->SetAlpha(0);
  }
}

void cMenuScreen::ReadHighscoreEntries() {
  // The new table may be shorter than the old one, so the list goes back to its top.
  m_HighscoreList.m_iFirstRow = 0;
  m_HighscoreList.m_Entries.clear();
  cFileInterface* files = g_App.m_pFileInterface;
  if (!files) return;
  const std::string path = DataPath(HIGHSCORE_FILE_NAME);
  // A table that cannot be read shows as an empty list; the reader stops at
  // the end of the file, so a count larger than the records lists only
  // those present.
  if (!ReadHighscoreTable(*files, path.c_str(), m_HighscoreList.m_Entries)) m_HighscoreList.m_Entries.clear();
}

void cMenuScreen::OpenHighscore() {
  ReadHighscoreEntries();
  SwitchTo("highscore", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
  // The rows are looked up on the active page, so they can be filled only after the switch. The
  // load list finds its page by name and can be filled before.
  FillHighscoreRows();
}

void cMenuScreen::ReturnFromApply() {
  // 0 is the video page, 1 audio and 2 control. With another value the apply page stays open.
  switch (m_iOptionsPage) {
    case 0: SwitchTo("optionsVideo", GUI_FADE_BRIGHT, GUI_FADE_ALPHA); break;
    case 1: SwitchTo("optionsAudio", GUI_FADE_BRIGHT, GUI_FADE_ALPHA); break;
    case 2: SwitchTo("optionsControl", GUI_FADE_BRIGHT, GUI_FADE_ALPHA); break;
    default: break;
  }
}

namespace {

void SetRowLabel(cGuiElement* row, const char* name, const char* text) {
  if (auto* label = As<cGuiLabel>(row->FindChild(name))) label->SetText(text);
}

// How many of the text's first characters the label shows whole inside its
// own rectangle, laid out from its left edge as the text object lays them.
std::size_t WholeCharactersInside(const cGuiLabel& label, const char* text) {
  const std::size_t length = std::strlen(text);
  const cTextObject* object = label.GetTextObject();
  const cBitmapFont* font = object ? object->GetFont() : nullptr;
  // Without a font nothing can be measured, and the whole text is kept.
  if (!font) return length;
  float x, y, width, height;
  label.GetTextRect(x, y, width, height);
  float pen = 0.0f;
  for (std::size_t i = 0; i < length; ++i) {
    // The cast keeps characters above 127 from becoming negative glyph numbers where char is
    // signed.
    const cFontGlyph& glyph = font->GetGlyph(static_cast<std::uint8_t>(text[i]));
    // Compares the right edge of the drawn glyph, not its advance, so the gap after the last
    // letter may pass the edge. In a label 100 wide, a glyph of offset 1 and width 8 at pen 92
    // ends at 101, and the text is cut before it. Glyphs without width, such as a blank, do not
    // cut it by themselves.
    if (glyph.width > 0 && pen + static_cast<float>(glyph.xOffset + glyph.width) > width) return i;
    pen += static_cast<float>(glyph.advance) + object->GetCharSpacing();
  }
  return length;
}

// A name in a list column: a name longer than its column is cut after the
// last character that fits whole, so it neither runs into the next column
// nor ends in half a letter at the column's edge.
void SetRowName(cGuiElement* row, const char* name, const char* text) {
  auto* label = As<cGuiLabel>(row->FindChild(name));
  if (!label) return;
  label->SetText(std::string(text, WholeCharactersInside(*label, text)).c_str());
}

}  // namespace

void cMenuScreen::FillHighscoreRows() {
  const char* dash = Text(1108);
  for (int i = 0; i < MENU_LIST_ROWS; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "highscoreListEntry%i", i);
    cGuiElement* row = FindOnActivePage(name);
    if (!row) continue;
    // The entry shown in row i. With the first row at 3, the top row shows index 3 under place
    // number 4. Rows past the end get dashes, which also overwrite what an earlier fill left
    // there.
    const int e = m_HighscoreList.m_iFirstRow + i;
    if (e >= 0 && e < static_cast<int>(m_HighscoreList.m_Entries.size())) {
      const cHighscoreEntry& entry = m_HighscoreList.m_Entries[static_cast<std::size_t>(e)];
      char buffer[128];
      SetRowLabel(row, "lblHighscoreEntryPlace", FormatText(1012, "%i.", 1, e + 1).c_str());
      SetRowName(row, "lblHighscoreEntryName", entry.m_szName);
      std::snprintf(buffer, sizeof buffer, "%06u", entry.m_uScore);
      SetRowLabel(row, "lblHighscoreEntryScore", buffer);
      std::snprintf(buffer, sizeof buffer, "%u", entry.m_uAccomplished);
      SetRowLabel(row, "lblHighscoreEntryMission", buffer);
    } else {
      for (const char* label :
           {"lblHighscoreEntryPlace", "lblHighscoreEntryName", "lblHighscoreEntryScore", "lblHighscoreEntryMission"})
        SetRowLabel(row, label, dash);
    }
  }
}

void cMenuScreen::FillLoadGameRows() {
  // Filled before the page opens too, so it opens on a focus its state
  // allows.
  cGuiElement* page = m_pGui ? m_pGui->Find("loadgame") : nullptr;
  if (!page) return;
  const char* dash = Text(1108);
  for (int i = 0; i < MENU_LIST_ROWS; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "loadGameListEntry%i", i);
    cGuiElement* row = page->FindChild(name);
    if (!row) continue;
    // The button is looked up on the page, not inside the row, and the name buffer is used again
    // once the row has been found.
    std::snprintf(name, sizeof name, "btnLoadGameListEntry%i", i);
    auto* button = As<cGuiButton>(page->FindChild(name));
    const int e = m_LoadList.m_iFirstRow + i;
    if (e >= 0 && e < static_cast<int>(m_LoadList.m_Entries.size())) {
      const cLoadGameEntry& entry = m_LoadList.m_Entries[static_cast<std::size_t>(e)];
      SetRowLabel(row, "lblLoadGameEntrySlot", FormatText(1016, "%i.", 1, e + 1).c_str());
      SetRowName(row, "lblLoadGameEntryName", entry.m_szName);
      SetRowLabel(row, "lblLoadGameEntryDate", entry.m_szDate);
      SetRowLabel(row, "lblLoadGameEntryMission", entry.m_szMissions);
      if (button) {
        // The selected row is marked by disabling its button. The selection is an entry index, so
        // the mark moves with the entry: with entry 4 selected and the first row at 2 it is on the
        // third row, and with the first row at 5 no row shows it, though the selection stays.
        button->SetState(e == m_LoadList.m_iSelected ? GUI_BUTTON_DISABLED : GUI_BUTTON_NORMAL);
        button->SetVisible(true);
      }
    } else {
      for (const char* label :
           {"lblLoadGameEntrySlot", "lblLoadGameEntryName", "lblLoadGameEntryDate", "lblLoadGameEntryMission"})
        SetRowLabel(row, label, dash);
      // A row without an entry loses its button, so it cannot be chosen.
      if (button) button->SetVisible(false);
    }
  }
}
