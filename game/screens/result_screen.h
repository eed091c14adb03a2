#pragma once
// The screen after every mission: one of seven result pages by the mission's
// result code, a radio message, the automatic savegame or the highscore
// update, and the way on: the mission again, the mission map, or the main
// menu (by itself after ten seconds on the continue page).
#include <cstdint>

#include "game/app/screen.h"
#include "game/gui/gui_listener.h"
#include "game/screens/page_keys.h"

class cGuiManager;
class VisScreenMask_cl;

enum MissionResult {
  MISSION_RESULT_COMPLETE = 0,      // primary and secondary objective
  MISSION_RESULT_PRIMARY_ONLY = 1,  // primary succeeded, secondary failed
  MISSION_RESULT_TIMEOUT = 2,
  MISSION_RESULT_HOSTAGES_DIED = 3,
  MISSION_RESULT_NOT_ACCOMPLISHED = 4,
  MISSION_RESULT_GAME_OVER = 5,  // the last life was lost
};

class cResultScreen : public cScreen, public cGuiListener {
 public:
  cResultScreen(int code, const char* helicopter);
  ~cResultScreen() override;

  bool Enter() override;
  bool Leave() override;
  bool Update(float dt) override;

  bool OnMouseEnter(cGuiElement* element, float x, float y, std::uint32_t buttons) override;
  bool OnMouseDown(cGuiElement* element, float x, float y, std::uint32_t pressed) override;

  // The page file shown for a code: "win", "positive", "negative",
  // "continue_<heli>" or "gameover_<heli>" below gfx/screens/results/.
  static const char* PageFile(int code, bool campaignComplete, int credits, const char* helicopter);

  cGuiManager* GetGui() const { return m_pGui; }
  int GetCode() const { return m_iCode; }
  float GetCountdown() const { return m_fCountdown; }
  const VisScreenMask_cl* GetCursor() const { return m_pCursor; }

 private:
  cGuiManager* m_pGui = nullptr;
  VisScreenMask_cl* m_pCursor = nullptr;
  float m_fCursorX = 0;
  float m_fCursorY = 0;
  int m_iSoundMouseOver = -1;
  int m_iSoundMouseDown = -1;
  int m_iSoundRadio = -1;
  int m_iCode = 0;
  char m_szHelicopter[260] = {};
  float m_fCountdown = -1;
  std::int32_t m_iFinalScore = 0;  // the campaign score at the end of the mission
  // The gun and the stick still held as the attempt ended press nothing here.
  cPageKeys m_PageKeys;
};

// True when every used campaign entry is accomplished (and there is one).
bool IsCampaignComplete();
