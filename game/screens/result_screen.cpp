/*
 * Runs the page shown when a mission attempt ends, from picking its layout by result code to
 * handing over to the next screen. Enter loads the page, fills its labels and records the autosave
 * or highscore. Update then feeds filtered input to the GUI, whose buttons call back into this
 * class as their listener, and counts down the time left to continue. Codes 0 and 1 are a won
 * mission, 2 to 4 a failed one, and any other code takes the game-over path. The score shown to
 * the highscore table is the one taken at construction, so the object must be made before the
 * mission's screen leaves.
 */
#include "game/screens/result_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/audio/effect_library.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/paths.h"
#include "game/app/resources.h"
#include "game/gui/gui_button.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/screens/highscore_table.h"
#include "game/screens/loading_overlay.h"
#include "game/screens/menu_screen.h"
#include "game/screens/screen_widgets.h"
#include "game/screens/mission_state.h"
#include "game/screens/save_game_record.h"
#include "game/screens/screens_env.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "platform/win32/debug_output.h"

namespace {

using namespace ScreenWidgets;

// Lives at file level, so the last seen button state carries over from one result screen to the
// next.
int s_iResultLastButtons = 0;

const char* DebugLine(int code) {
  switch (code) {
    case 0: return ">>> Result : Primary and secondary objective succeeded\n";
    case 1: return ">>> Result : Primary objective succeeded, but secondary failed\n";
    case 2: return ">>> Result : Timeout\n";
    case 3: return ">>> Result : Too many hostages died\n";
    case 4: return ">>> Result : Objective not accomplished\n";
    case 5: return ">>> Result : Game Over -> No more lifes\n";
    default: return ">>> Result : UNKNOWN\n";
  }
}

void PlaySound(int slot) {
  // Negative slots stay silent, such as the -1 Enter first puts in m_iSoundRadio.
  if (slot >= 0) g_App.m_SoundBank->Play(slot, false);
}

}  // namespace

// Counts only the entries GetEntry reports as present. Three present and three done is complete,
// three present and two done is not, and a campaign with no entries is never complete.
bool IsCampaignComplete() {
  const cSaveGameRecord& save = *g_App.m_SaveGame;
  int used = 0, accomplished = 0;
  const char *name, *text;
  bool open, done, third;
  for (int i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i) {
    if (!save.GetEntry(i, &name, &text, &open, &done, &third)) continue;
    ++used;
    if (done) ++accomplished;
  }
  return used > 0 && used == accomplished;
}

cResultScreen::cResultScreen(int code, const char* helicopter) : m_iCode(code) {
  std::snprintf(m_szHelicopter, sizeof m_szHelicopter, "%s", helicopter ? helicopter : "");
  // The screen is made at the end of the mission, before the in-game screen
  // leaves: a game over's leave resets the score for the next continue, so
  // the score the campaign reached is taken here for the highscore table.
  m_iFinalScore = g_App.m_SaveGame->State().m_iScore;
}

cResultScreen::~cResultScreen() {
  delete m_pCursor;
  delete m_pGui;
}

// Credits and helicopter matter only for codes outside 0 to 4: code 5 with 2 credits and a name
// containing "huey" gives "continue_huey", with 0 credits "gameover_huey". A null name takes the
// blackhawk variant.
const char* cResultScreen::PageFile(int code, bool campaignComplete, int credits, const char* helicopter) {
  const bool huey = helicopter && std::strstr(helicopter, "huey");
  if (code == 0 || code == 1) return campaignComplete ? "win" : "positive";
  if (code >= 2 && code <= 4) return "negative";
  if (credits >= 1) return huey ? "continue_huey" : "continue_blackhawk";
  return huey ? "gameover_huey" : "gameover_blackhawk";
}

bool cResultScreen::Enter() {
  cLoadingOverlay overlay;
  overlay.Draw(0);
  // Must stay ahead of the GetEffect calls, or it would release the sounds just fetched.
  g_EffectLibrary.ReleaseAll();
  m_iSoundMouseOver = g_EffectLibrary.GetEffect("menu/mouseover", 0, 16);
  m_iSoundMouseDown = g_EffectLibrary.GetEffect("menu/mousedown", 0, 4);
  // The focus pointer is global and could still name an element of an earlier screen's GUI.
  g_guiFocusedElement = nullptr;
  g_guiDrawOrder = 0;

  m_fCursorX = Vision::Video.GetScreenWidth() * 0.5f;
  m_fCursorY = Vision::Video.GetScreenHeight() * 0.5f;
  m_pCursor = CreateScreenMask(ResolveTextureFile(InstallPath("gfx/screens/c_normal")), 0, 0);
  if (!m_pCursor) return false;
  m_pCursor->SetPos(m_fCursorX, m_fCursorY);
  m_pCursor->SetOrder(-99999);
  m_pCursor->SetVisible(true);

  m_pGui = new cGuiManager();
  overlay.Draw(0.2f);
  m_iSoundRadio = -1;
  // Update counts down only while this is above 0, so -1 means no countdown. Only the continue
  // page changes it.
  m_fCountdown = -1;

  cCampaignState& campaign = g_App.m_SaveGame->State();
  const bool complete = IsCampaignComplete();
  const std::string page =
      std::string("gfx/screens/results/") + PageFile(m_iCode, complete, campaign.m_iCredits, m_szHelicopter) + ".xml";
  // Looks the label up in the loaded page, so it works only after Load. A label the page lacks, or
  // an element of another type, is skipped, which lets the branches below share it across
  // different layouts.
  auto setLabel = [this](const char* name, const char* text) {
    cGuiElement* result = m_pGui->Find("result");
    if (auto* label = As<cGuiLabel>(result ? result->FindChild(name) : nullptr)) label->SetText(text);
  };
  if (m_iCode == 0 || m_iCode == 1) {
    m_iSoundRadio = g_EffectLibrary.GetEffect("radio/mission_completed", 0, 1);
    if (complete) {
      // The score is entered once the campaign is finished. A win with missions left autosaves
      // instead, since the campaign goes on.
      UpdateHighscore(campaign, m_iFinalScore);
      m_pGui->Load(InstallPath(page.c_str()));
    } else {
      m_pGui->Load(InstallPath(page.c_str()));
      setLabel("lblResult", Text(1136));
      // The folder is made first so that the autosave has a place to go.
      if (cFileInterface* files = g_App.m_pFileInterface) files->CreateFolder(DataPath("slots"));
      g_App.m_SaveGame->Save(DataPath("slots/autosave.savegame"));
    }
  } else if (m_iCode >= 2 && m_iCode <= 4) {
    m_pGui->Load(InstallPath(page.c_str()));
    setLabel("lblResult", Text(1137));
    m_iSoundRadio = g_EffectLibrary.GetEffect("radio/mission_failed", 0, 1);
  } else {
    // Every game over enters the score, also one the player can still continue from with credits.
    UpdateHighscore(campaign, m_iFinalScore);
    m_pGui->Load(InstallPath(page.c_str()));
    if (campaign.m_iCredits < 1) {
      setLabel("lblResult", Text(1138));
    } else {
      setLabel("lblContinue", Text(1154));
      char credits[64];
      std::snprintf(credits, sizeof credits, "CREDITS = %ix", campaign.m_iCredits);
      // The language text is used only when it formats exactly one number.
      const char* format = Text(1155);
      // The first percent sign must be the %i itself and none may follow. "CREDITS = %ix" passes;
      // "%i of %i" and "100%% %i" fail, and the built-in line already in the buffer is kept.
      const char* conversion = std::strstr(format, "%i");
      if (conversion && !std::strchr(conversion + 2, '%') && std::strchr(format, '%') == conversion)
        std::snprintf(credits, sizeof credits, format, campaign.m_iCredits);
      setLabel("lblCredits", credits);
      setLabel("lblTime", "00");
      // The display drops the fraction, so 9.9 shows as 09 at the first update and the last second
      // reads 00.
      m_fCountdown = 9.9f;
    }
    m_iSoundRadio = g_EffectLibrary.GetEffect("radio/game_over", 0, 1);
  }

  cGuiElement* result = m_pGui->Find("result");
  // Only pages with a detail label get the explanation and the debug line.
  if (result && result->FindChild("lblResultDetail")) {
    OutputDebugStringA(DebugLine(m_iCode));
    const cMissionState& state = *g_App.m_GameState;
    int detail = 0;
    if (m_iCode == 2) {
      detail = 1160;
    } else if (m_iCode == 3) {
      detail = 1161;
    } else if (m_iCode == 4) {
      // Code 4 has no single cause, so the gauges suggest one: below a fifteenth of the maximum
      // counts as nearly empty. With a fuel maximum of 100 that is under about 6.67. Fuel is
      // tested first and wins when both gauges are low.
      if (state.m_Fuel.m_Value.Get() < state.m_Fuel.m_Max.Get() / 15) {
        detail = 1163;
      } else if (state.m_PlayerEnergy.m_Value.Get() < state.m_PlayerEnergy.m_Max.Get() / 15) {
        detail = 1164;
      } else {
        detail = 1162;
      }
    } else if (m_iCode < 0 || m_iCode > 5) {
      detail = 1162;
    }
    // Codes 0, 1 and 5 leave detail at 0, so the label keeps what the page file gave it.
    if (detail) setLabel("lblResultDetail", Text(detail));
  }
  if (result) {
    if (auto* retry = As<cGuiButton>(result->FindChild("btnResultRetry"))) {
      retry->SetCaption(Text(1139));
      retry->SetListener(this);
    }
    if (auto* menu = As<cGuiButton>(result->FindChild("btnResultMenu"))) {
      menu->SetCaption(Text(m_iCode == 0 || m_iCode == 1 ? 1159 : 1140));
      menu->SetListener(this);
    }
  }
  overlay.Draw(0.6f);
  if (result) m_pGui->SwitchTo("result", GUI_FADE_NONE, GUI_FADE_HIDE);
  overlay.Draw(0.8f);
  overlay.Draw(1.0f);
  PlaySound(m_iSoundRadio);
  return true;
}

bool cResultScreen::Leave() {
  g_EffectLibrary.ReleaseAll();
  // The pointers are nulled because the destructor deletes them again and Update stops on a null
  // GUI.
  delete m_pCursor;
  m_pCursor = nullptr;
  delete m_pGui;
  m_pGui = nullptr;
  return true;
}

bool cResultScreen::Update(float dt) {
  if (!m_pGui) return false;
  cMenuInputFrame input = ReadMenuInput();
  // Has to run before ReadNavigation and the confirm test, so that a fire key still held from the
  // flight does not press a button. The active page serves as identity: a page change holds back
  // held keys anew.
  m_PageKeys.Filter(input, m_pGui->GetActive());
  const float w = static_cast<float>(Vision::Video.GetScreenWidth());
  const float h = static_cast<float>(Vision::Video.GetScreenHeight());
  bool mouseFrame = false;
  // Movement or a change of buttons makes a mouse frame; a button merely held still does not.
  if (input.m_fMouseDX != 0 || input.m_fMouseDY != 0 || input.m_iMouseButtons != s_iResultLastButtons) {
    mouseFrame = true;
    if (m_pCursor && !m_pCursor->IsVisible()) {
      // The first mouse use after key navigation drops the keyboard focus and brings the pointer
      // back.
      g_guiFocusedElement = nullptr;
      m_pCursor->SetVisible(true);
    }
    m_fCursorX = std::clamp(m_fCursorX + input.m_fMouseDX, 0.0f, w);
    m_fCursorY = std::clamp(m_fCursorY + input.m_fMouseDY, 0.0f, h);
    if (m_pCursor) m_pCursor->SetPos(m_fCursorX, m_fCursorY);
    s_iResultLastButtons = input.m_iMouseButtons;
    m_pGui->OnMouse(m_fCursorX, m_fCursorY, static_cast<std::uint32_t>(input.m_iMouseButtons));
  }
  cMenuNavigation nav = ReadNavigation(input);
  // Overrides what ReadNavigation set: only a new press of action 4 confirms here.
  nav.confirm = input.m_bPressed[4];
  if (!mouseFrame && nav.Any()) {
    PlaySound(nav.confirm ? m_iSoundMouseDown : m_iSoundMouseOver);
    if (m_pCursor) m_pCursor->SetVisible(false);
    // The pointer is clamped to 0 or more, so -1 lies off the screen and leaves no element under
    // the mouse while keys navigate.
    m_pGui->OnMouse(-1, -1, 0);
    // One step per frame, with directions ahead of confirm.
    if (nav.up) {
      m_pGui->NavigateUp();
    } else if (nav.down) {
      m_pGui->NavigateDown();
    } else if (nav.left) {
      m_pGui->NavigateLeft();
    } else if (nav.right) {
      m_pGui->NavigateRight();
    } else {
      m_pGui->Activate();
    }
  }
  if (m_fCountdown > 0) {
    // Stopping at 0 keeps the text from going negative and ends the countdown, as this block needs
    // a value above 0.
    m_fCountdown = std::max(0.0f, m_fCountdown - dt);
    char text[16];
    std::snprintf(text, sizeof text, "%02i", static_cast<int>(m_fCountdown));
    if (cGuiElement* result = m_pGui->Find("result"))
      if (auto* label = As<cGuiLabel>(result->FindChild("lblTime"))) label->SetText(text);
    if (m_fCountdown < 0.01f) SetNext(new cMenuScreen(false));
  }
  m_pGui->Update(dt);
  return false;
}

bool cResultScreen::OnMouseEnter(cGuiElement*, float, float, std::uint32_t) {
  PlaySound(m_iSoundMouseOver);
  return false;
}

bool cResultScreen::OnMouseDown(cGuiElement* element, float, float, std::uint32_t) {
  PlaySound(m_iSoundMouseDown);
  if (!element) return false;
  if (element->IsNamed("btnResultRetry")) {
    // When no game screen can be made, the result page simply stays up.
    if (cScreen* game = ScreensEnv::Get().CreateGameScreen(g_App.m_GameState->m_szCampaignName)) SetNext(game);
    return true;
  }
  if (element->IsNamed("btnResultMenu")) {
    // Passes false after a finished campaign or code 5, as the expired countdown does; a failed
    // mission in an unfinished campaign passes true.
    SetNext(new cMenuScreen(!(IsCampaignComplete() || m_iCode == 5)));
    return true;
  }
  return false;
}
