// The campaign side of the menu: the player-name entry, the campaign set-up
// when the menu opens, the mission map with its countries, cross-hair, scan
// line and keyboard navigation, the briefing page and the start of a
// mission.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/paths.h"
#include "game/gui/gui_button.h"
#include "game/gui/gui_country.h"
#include "game/gui/gui_edit.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_enumerator.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_picture.h"
#include "game/gui/sprite_sheet.h"
#include "game/screens/listed_files.h"
#include "game/screens/menu_screen.h"
#include "game/screens/screen_widgets.h"
#include "game/screens/mission_state.h"
#include "game/screens/save_game_record.h"
#include "game/screens/screens_env.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "plugins/api/file_interface.h"

namespace {

using namespace ScreenWidgets;

// The mission map's frame on the 1024 x 768 screen the menu is laid out for.
constexpr float kMapLeft = 62, kMapRight = 962, kMapTop = 114, kMapBottom = 654;
constexpr float kLineLeft = 33, kLineRight = 992, kLineTop = 85, kLineBottom = 684;
constexpr float kScanX = 32, kScanTop = 90, kScanHeight = 590;

// The user's name as a proposal: A-Z and 0-9 only, lower case raised, at
// most 32 characters kept.
std::string FilterUserName(const char* name) {
  std::string out;
  for (const char* p = name; *p && out.size() < 32; ++p) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

void AddCountry(std::vector<std::string>& countries, const char* country) {
  if (std::find(countries.begin(), countries.end(), country) == countries.end()) countries.emplace_back(country);
}

// One element that keyboard navigation can reach on the map.
struct cMapFocusNode {
  cGuiElement* element = nullptr;
  cGuiElement* left = nullptr;
  cGuiElement* right = nullptr;
  cGuiElement* up = nullptr;
  cGuiElement* down = nullptr;
};

// The file whose words a campaign country is: the mission file of the
// first entry that counts it when that mission names it (a new campaign's
// countries and those of missions opened since), else the savegame the
// campaign was loaded from.
std::string CountrySource(const cSaveGameRecord& save, const std::string& country) {
  const char *name, *text;
  bool open, accomplished, third;
  for (int i = 0; save.GetEntry(i, &name, &text, &open, &accomplished, &third); ++i) {
    if (country != text) continue;
    const std::string mission = std::string(InstallPath("campaign/")) + name;
    if (!save.GetPath()[0] || country == cMissionDescription(mission.c_str()).m_szCountry) return mission;
    break;
  }
  return save.GetPath();
}

void CopyName(char (&out)[256], const cGuiElement* element) {
  std::snprintf(out, sizeof out, "%s", element && element->GetName() ? element->GetName() : "");
}

}  // namespace

float DistanceBetweenCenters(const cGuiElement* a, const cGuiElement* b) {
  float ax = 0, ay = 0, bx = 0, by = 0;
  a->GetCenter(ax, ay);
  b->GetCenter(bx, by);
  return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

void cMenuScreen::BuildNamePages() {
  cGuiElement* name = m_pGui->Find("startName");
  if (name) {
    Caption(name, "btnStartBack", Text(1201), this);
    Caption(name, "btnStartNext", Text(1202), this);
    if (auto* next = As<cGuiButton>(Child(name, "btnStartNext"))) next->SetEnabled(false);
    LabelText(name, "lblEnterName", Text(1013));
    char user[128] = {};
    DWORD size = sizeof user;
    if (GetUserNameA(user, &size)) {
      if (auto* edit = As<cGuiEdit>(Child(name, "editStartName"))) edit->SetText(FilterUserName(user).c_str());
      if (auto* next = As<cGuiButton>(Child(name, "btnStartNext"))) next->SetEnabled(true);
    }
  }
  for (const char* pageName : {"startName", "SaveGameName"}) {
    cGuiElement* page = m_pGui->Find(pageName);
    if (!page) continue;
    const std::string keys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (char c : keys) {
      char key[16], caption[4];
      std::snprintf(key, sizeof key, "btnKey%c", c);
      std::snprintf(caption, sizeof caption, "%c", c);
      Caption(page, key, caption, this);
    }
    Caption(page, "btnKeyDEL", Text(1110), this);
  }
}

void cMenuScreen::BuildMissionPage() {
  cGuiElement* page = m_pGui->Find("startMission");
  if (page) {
    Caption(page, "btnMissionBack", Text(1201), this);
    Caption(page, "btnMissionSave", Text(1145), this);
    LabelText(page, "lblMissionScreen", Text(1128));
  }
  SetUpCampaign();
  if (page && Child(page, "debugMissionSelect")) {
    BuildDebugMissionList(page);
  } else if (page) {
    BuildMissionMap(page, false);
  }
  if (cGuiElement* briefing = m_pGui->Find("missionBriefing")) {
    Caption(briefing, "btnMissionBriefingBack", Text(1127), this);
    Caption(briefing, "btnMissionBriefingAccept", Text(1126), this);
  }
}

void cMenuScreen::SetUpCampaign() {
  m_Countries.clear();
  cSaveGameRecord& save = *g_App.m_SaveGame;
  if (m_bContinue) {
    const char *name, *text;
    bool open, accomplished, third;
    for (int i = 0; save.GetEntry(i, &name, &text, &open, &accomplished, &third); ++i) AddCountry(m_Countries, text);
    return;
  }
  save.Clear();
  const std::string folder = InstallPath("campaign/");
  const std::string pattern = folder + (g_App.m_bCheatMode ? "*.xml" : "*_start.xml");
  for (const std::string& file : ListFiles(pattern.c_str())) {
    cMissionDescription mission((folder + file).c_str());
    if (mission.IsEmpty()) continue;
    // A mission the campaign cannot hold (all entries used, a name that
    // could leave the campaign folder) opens nothing.
    if (save.SetEntry(file.c_str(), mission.m_szCountry, true, false, false))
      AddCountry(m_Countries, mission.m_szCountry);
  }
}

void cMenuScreen::BuildDebugMissionList(cGuiElement* page) {
  LabelText(page, "lbldebugMission", "<DEBUG> Mission Selection <DEBUG>");
  auto* next = As<cGuiButton>(Child(page, "btnDebugMissionNext"));
  if (next) {
    next->SetCaption("START");
    next->SetListener(this);
    next->SetEnabled(false);
  }
  auto* list = As<cGuiEnumerator>(Child(page, "enumdebugMission"));
  if (list) list->SetListener(this);
  std::vector<std::string> names = ListFiles((std::string(InstallPath("campaign/")) + "*.xml").c_str());
  std::sort(names.begin(), names.end());
  std::string items;
  for (const std::string& name : names) {
    const std::string item = name.substr(0, name.size() >= 4 ? name.size() - 4 : 0) + ";";
    if (items.size() + item.size() >= 16384) break;
    items += item;
  }
  if (items.empty()) return;
  if (next) next->SetEnabled(true);
  if (list) list->SetItems(items.c_str());
}

void cMenuScreen::BuildMissionMap(cGuiElement* page, bool rebuild) {
  std::vector<cMapFocusNode> nodes;
  for (const char* button : {"btnMissionBack", "btnMissionSave"})
    if (cGuiElement* e = Child(page, button)) nodes.push_back({e});

  cGuiElement* map = Child(page, "missionMap");
  if (map) {
    const cSaveGameRecord& save = *g_App.m_SaveGame;
    for (const std::string& country : m_Countries) {
      const std::string name = "country" + country;
      cGuiCountry* element = nullptr;
      if (rebuild)
        for (cGuiElement* e = map->GetFirstChild(); e && !element; e = e->GetNext())
          if (std::strcmp(e->GetName(), name.c_str()) == 0) element = As<cGuiCountry>(e);
      if (!element) {
        const std::string path = std::string(InstallPath("gfx/screens/menu/countries/")) + country + ".xml";
        // The lookup refuses a country that leads out of the install; it
        // is told which file named it, which is looked for only then.
        const std::string source = Vision::File.IsInside(path.c_str()) ? std::string() : CountrySource(save, country);
        const VisFileNamingScope naming(source.c_str());
        element = new cGuiCountry(m_pGui, name.c_str(), path.c_str(), map);
      }
      element->SetUserData(0);
      int openCount = 0, accomplishedCount = 0;
      const char *entryName, *text;
      bool open, accomplished, third;
      for (int i = 0; save.GetEntry(i, &entryName, &text, &open, &accomplished, &third); ++i) {
        if (std::strcmp(text, country.c_str()) != 0) continue;
        openCount += open ? 1 : 0;
        accomplishedCount += accomplished ? 1 : 0;
        // The entry's own text, which lives in the campaign record as long
        // as the menu does.
        element->SetUserData(reinterpret_cast<std::uintptr_t>(text));
      }
      element->SetListener(this);
      element->SetEnabled(openCount > accomplishedCount);
      if (openCount > accomplishedCount) nodes.push_back({element});
    }
  }

  for (cMapFocusNode& n : nodes) {
    std::vector<const cMapFocusNode*> others;
    for (const cMapFocusNode& o : nodes)
      if (&o != &n) others.push_back(&o);
    std::stable_sort(others.begin(), others.end(), [&](const cMapFocusNode* a, const cMapFocusNode* b) {
      return DistanceBetweenCenters(n.element, a->element) < DistanceBetweenCenters(n.element, b->element);
    });
    float nx = 0, ny = 0;
    n.element->GetCenter(nx, ny);
    for (const cMapFocusNode* o : others) {
      float ox = 0, oy = 0;
      o->element->GetCenter(ox, oy);
      const float dx = ox - nx, dy = oy - ny;
      if (std::fabs(dy) > std::fabs(dx)) {
        if (dy < 0 && !n.up) n.up = o->element;
        if (dy > 0 && !n.down) n.down = o->element;
      } else {
        if (dx < 0 && !n.left) n.left = o->element;
        if (dx > 0 && !n.right) n.right = o->element;
      }
    }
  }
  if (rebuild) page->ClearFocusItems();
  for (const cMapFocusNode& n : nodes) {
    cGuiFocusItem item;
    CopyName(item.name, n.element);
    if (n.up) CopyName(item.up, n.up);
    if (n.down) CopyName(item.down, n.down);
    if (n.left) CopyName(item.left, n.left);
    if (n.right) CopyName(item.right, n.right);
    page->AppendFocusItem(item);
  }
}

void cMenuScreen::ReportUnplayableEntries(const cSaveGameRecord& record) {
  const std::string savegame = std::string("Savegame \"") + record.GetPath() + "\" ";
  const auto log = [](const std::string& line) { Vision::Error.Log(line.c_str()); };
  for (const std::string& note : record.EntryNotes()) log(savegame + note);
  cFileInterface* files = g_App.m_pFileInterface;
  const std::string campaign = InstallPath("campaign/");
  const std::string countries = InstallPath("gfx/screens/menu/countries/");
  int used = 0;
  // Every used entry, also those past a free one: the notes above say why
  // those are never read.
  for (int i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i) {
    const char *name, *text;
    bool open, accomplished, third;
    if (!record.GetEntry(i, &name, &text, &open, &accomplished, &third)) continue;
    ++used;
    const std::string entry = savegame + "entry " + std::to_string(i) + " (\"" + name + "\") cannot be played: ";
    const std::string mission = campaign + name;
    if (files && !files->FileExists(mission.c_str())) {
      log(entry + "its mission file is not in the campaign folder");
    } else if (cMissionDescription(mission.c_str()).IsEmpty()) {
      log(entry + "its file is not a mission the game can read");
    }
    // Asked of the engine's lookup, which names a country leading out of
    // the install with the savegame, and looks nowhere outside.
    const VisFileNamingScope naming(record.GetPath());
    if (Vision::File.FindExisting((countries + text + ".xml").c_str()).empty())
      log(entry + "its country \"" + text + "\" is not on the mission map");
  }
  if (used == 0) log(savegame + "holds no mission: the mission map offers nothing to play");
}

cGuiElement* cMenuScreen::ActiveNameEdit() const {
  if (cGuiElement* edit = FindOnActivePage("editStartName")) return edit;
  return FindOnActivePage("editSaveGameName");
}

void cMenuScreen::UpdateNextButton() {
  auto* edit = As<cGuiEdit>(ActiveNameEdit());
  if (!edit) return;
  cGuiElement* next = FindOnActivePage("btnStartNext");
  if (!next) next = FindOnActivePage("btnSaveGameNext");
  if (auto* button = As<cGuiButton>(next)) button->SetEnabled(edit->GetBuffer()[0] != 0);
}

namespace {

// What a name-entry action types: a character (key code 0) or a cursor key.
struct NameKey {
  char ch;
  int code;
};

bool NameKeyOf(int action, NameKey& key) {
  if (action >= 19 && action <= 44) {
    key = {static_cast<char>('A' + (action - 19)), 0};
  } else if (action >= 45 && action <= 54) {
    key = {static_cast<char>('0' + (action - 45)), 0};
  } else {
    switch (action) {
      case 14: key = {' ', 0}; break;
      case 15: key = {0, 3}; break;
      case 16: key = {0, 4}; break;
      case 12: key = {0, 6}; break;
      case 13: key = {0, 7}; break;
      case 10: key = {0, 8}; break;
      case 11: key = {0, 9}; break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

void cMenuScreen::UpdateNameKeys(const cMenuInputFrame& input) {
  auto* edit = As<cGuiEdit>(ActiveNameEdit());
  if (!edit) return;
  // Every press of the frame in the order it was typed: two letters typed
  // within one frame both go in, in their order, at any frame rate.
  bool called = false, last = false;
  for (int i = 0; i < input.m_iPresses; ++i) {
    NameKey key;
    if (!NameKeyOf(input.m_Presses[i], key)) continue;
    called = true;
    last = edit->OnKey(key.ch, key.code, false, false, false);
  }
  if (called && last) UpdateNextButton();
}

void cMenuScreen::OnScreenKey(cGuiElement* key) {
  auto* edit = As<cGuiEdit>(ActiveNameEdit());
  if (!edit) return;
  const char* name = key->GetName() ? key->GetName() : "";
  if (strcasecmp(name, "btnKeyDEL") == 0) {
    edit->OnKey('0', 7, false, false, false);
  } else if (std::strlen(name) > 6) {
    edit->OnKey(name[6], 0, false, false, false);
  }
  UpdateNextButton();
}

void cMenuScreen::TakePlayerName() {
  cMissionState& state = *g_App.m_GameState;
  state.ClearUpToCampaignName();
  if (auto* edit = As<cGuiEdit>(FindOnActivePage("editStartName"))) {
    edit->GetText(state.m_szPlayerName, sizeof state.m_szPlayerName);
    cCampaignState& campaign = g_App.m_SaveGame->State();
    edit->GetText(campaign.m_szPlayerName, sizeof campaign.m_szPlayerName);
  }
}

void cMenuScreen::UpdateScanLine() {
  cGuiElement* line = FindOnActivePage("scanline");
  if (!line) return;
  const double t = std::fmod(g_App.m_Timer.GetTime(), 7.0);
  if (t < 4.0) {
    line->SetVisible(true);
    line->SetPosition(kScanX, kScanTop + static_cast<float>(t) * kScanHeight / 4.0f);
  } else {
    line->SetVisible(false);
  }
}

void cMenuScreen::PlaceMissionCursor() {
  if (!m_pMissionCursor[0]) return;
  if (m_fCursorY < kMapBottom) {
    m_fCursorX = std::floor(std::clamp(m_fCursorX, kMapLeft, kMapRight));
    m_fCursorY = std::floor(std::max(m_fCursorY, kMapTop));
    const float x = m_fCursorX, y = m_fCursorY;
    float w = 0, h = 0;
    m_pMissionCursor[0]->GetSize(w, h);
    m_pMissionCursor[0]->SetPosition(x - w / 2, y - h / 2);
    m_pMissionCursor[1]->SetPosition(x - w / 2, y - h / 2);
    m_pMissionCursor[2]->SetPosition(kLineLeft, y);
    m_pMissionCursor[2]->SetSize(x - w / 2 - kLineLeft, 1);
    m_pMissionCursor[3]->SetPosition(x + w / 2, y);
    m_pMissionCursor[3]->SetSize(kLineRight - x - w / 2, 1);
    m_pMissionCursor[4]->SetPosition(x, kLineTop);
    m_pMissionCursor[4]->SetSize(1, y - h / 2 - kLineTop);
    m_pMissionCursor[5]->SetPosition(x, y + h / 2);
    m_pMissionCursor[5]->SetSize(1, kLineBottom - y - h / 2);
    m_pMissionCursor[0]->SetVisible(g_guiFocusedElement == nullptr);
    m_pMissionCursor[1]->SetVisible(g_guiFocusedElement != nullptr);
    for (int i = 2; i < kMissionCursorSheets; ++i) m_pMissionCursor[i]->SetVisible(true);
    if (m_pCursor) m_pCursor->SetVisible(false);
  } else {
    for (cSpriteSheet* sheet : m_pMissionCursor) sheet->SetVisible(false);
    if (m_pCursor) m_pCursor->SetVisible(true);
  }
}

namespace {

// The page's element the pointer is on: the country under the cross-hair or
// the button under the pointer.
bool UnderPointer(const cGuiElement* element, float x, float y) {
  if (auto* country = dynamic_cast<const cGuiCountry*>(element)) return country->IsHover();
  auto* button = dynamic_cast<const cGuiButton*>(element);
  if (!button) return false;
  float left = 0, top = 0, right = 0, bottom = 0;
  if (cGuiPicture* picture = button->GetPicture(button->GetState())) picture->GetScreenRect(left, top, right, bottom);
  return left <= x && x < right && top <= y && y < bottom;
}

}  // namespace

void cMenuScreen::FocusWherePointerIs() {
  if (!m_pGui || !ActivePageIs("startMission")) {
    m_bMapFocusPending = false;
    return;
  }
  // Settled once the left button is up: a country answers a button held
  // over it as a press, so a click still held from the page before would
  // otherwise open the briefing of the country the pointer comes to.
  if (s_iMenuLastButtons & 1) return;
  m_bMapFocusPending = false;
  cGuiElement* page = m_pGui->GetActive();
  // The element the page named for its focus, before the pointer settles it.
  cGuiElement* named = g_guiFocusedElement && g_guiFocusedElement->IsBelow(page) ? g_guiFocusedElement : nullptr;
  auto pointTo = [this](float x, float y) {
    m_fCursorX = x;
    m_fCursorY = y;
    PlaceMissionCursor();
    if (m_pCursor) m_pCursor->SetPos(m_fCursorX, m_fCursorY);
    m_pGui->OnMouse(m_fCursorX, m_fCursorY, static_cast<std::uint32_t>(s_iMenuLastButtons));
  };
  pointTo(m_fCursorX, m_fCursorY);
  if (m_bMapEnteredByKeys && !UnderPointer(g_guiFocusedElement, m_fCursorX, m_fCursorY)) {
    // Entered by keys, and nothing the pointer is on takes the light (an
    // accomplished country, the sea), while a press clicks at the pointer:
    // the pointer goes to what the map offers, the playable country nearest
    // to it, or with none the button the page named, so what is lit is what
    // a press acts on. A mouse player's pointer stays where they left it: a
    // click without a move acts where they see it.
    cGuiCountry* nearest = nullptr;
    float nearestX = 0, nearestY = 0, best = -1;
    if (cGuiElement* map = page->FindChild("missionMap"))
      for (cGuiElement* e = map->GetFirstChild(); e; e = e->GetNext()) {
        auto* country = As<cGuiCountry>(e);
        float x = 0, y = 0;
        if (!country || !country->IsEnabled() || !country->IsShownBelow(page) || !country->GetInsidePoint(x, y))
          continue;
        const float d = (x - m_fCursorX) * (x - m_fCursorX) + (y - m_fCursorY) * (y - m_fCursorY);
        if (best >= 0 && d >= best) continue;
        best = d;
        nearest = country;
        nearestX = x;
        nearestY = y;
      }
    if (nearest) {
      pointTo(nearestX, nearestY);
    } else if (auto* button = As<cGuiButton>(named ? named : page->FindChild(page->GetInitialFocus()))) {
      float left = 0, top = 0, right = 0, bottom = 0;
      if (cGuiPicture* picture = button->GetPicture(button->GetState()))
        picture->GetScreenRect(left, top, right, bottom);
      pointTo(std::floor((left + right) / 2), std::floor((top + bottom) / 2));
    }
  }
  if (cGuiElement* focused = g_guiFocusedElement; focused && !UnderPointer(focused, m_fCursorX, m_fCursorY)) {
    // Lit, a press would not press it: the press clicks at the pointer.
    g_guiFocusedElement = nullptr;
    focused->OnFocusLost();
    focused->Refresh();
  }
  // The cross-hair shows whether something now has the focus.
  PlaceMissionCursor();
}

void cMenuScreen::KeepKeyCursorOnScreen(float& dx, float& dy) const {
  float w = 0, h = 0;
  if (m_pCursor) m_pCursor->GetTargetSize(w, h);
  const float right = static_cast<float>(Vision::Video.GetScreenWidth()) - std::max(w, 1.0f);
  const float bottom = static_cast<float>(Vision::Video.GetScreenHeight()) - std::max(h, 1.0f);
  if (dx > 0) dx = std::min(dx, std::max(right - m_fCursorX, 0.0f));
  if (dy > 0) dy = std::min(dy, std::max(bottom - m_fCursorY, 0.0f));
}

void cMenuScreen::ShowMissionBriefing(cGuiElement* country, const char* countryText) {
  SwitchTo("missionBriefing", GUI_FADE_ALPHA, GUI_FADE_BRIGHT);
  cGuiElement* page = m_pGui ? m_pGui->GetActive() : nullptr;
  for (auto* mission : m_Missions) delete mission;
  m_Missions.clear();
  if (!page || !page->IsNamed("missionBriefing")) return;
  if (auto* element = As<cGuiCountry>(country)) LabelText(page, "lblMissionCountry", element->GetDisplayName());
  if (countryText) {
    const cSaveGameRecord& save = *g_App.m_SaveGame;
    const char *name, *text;
    bool open, accomplished, third;
    for (int i = 0; save.GetEntry(i, &name, &text, &open, &accomplished, &third); ++i) {
      if (std::strcmp(text, countryText) != 0 || !open || third || accomplished) continue;
      char path[260];
      std::snprintf(path, sizeof path, "%s%s", InstallPath("campaign/"), name);
      auto* mission = new cMissionDescription(path);
      if (mission->IsEmpty()) {
        delete mission;
        continue;
      }
      m_Missions.push_back(mission);
    }
  }
  m_iSelectedMission = 0;
  ShowBriefingMission();
}

void cMenuScreen::ShowBriefingMission() {
  if (m_iSelectedMission < 0 || m_iSelectedMission >= static_cast<int>(m_Missions.size())) return;
  for (cSpriteSheet* sheet : m_pMissionCursor)
    if (sheet) sheet->SetVisible(false);
  cGuiElement* page = m_pGui ? m_pGui->GetActive() : nullptr;
  auto* picture = As<cGuiPicture>(FindOnActivePage("background"));
  if (!picture || !page) return;
  const cMissionDescription& mission = *m_Missions[static_cast<std::size_t>(m_iSelectedMission)];
  char file[260];
  std::snprintf(file, sizeof file, "%s%s", InstallPath("campaign/"), mission.m_szImage);
  {
    const VisFileNamingScope naming(mission.m_szFileName);
    picture->SetImage(file);
  }
  if (cSpriteSheet* sheet = picture->GetSpriteSheet()) sheet->SetFrame(0, true);
  // The new picture sits in its frame at once, and takes its place in the
  // page's drawing order: the page is ordered again as a whole, so the
  // country's name and the buttons after the picture stay in front of it
  // (ordering the picture alone would put it over them).
  picture->Refresh();
  page->AssignDrawOrder(g_guiDrawOrder);
}

void cMenuScreen::StartChosenMission() {
  // No mission listed for the country: nothing starts.
  if (m_iSelectedMission < 0 || m_iSelectedMission >= static_cast<int>(m_Missions.size())) return;
  const char* path = m_Missions[static_cast<std::size_t>(m_iSelectedMission)]->m_szFileName;
  const char* slash = std::strrchr(path, '/');
  const char* backslash = std::strrchr(path, '\\');
  const char* cut = std::max(slash, backslash);
  if (!cut) return;
  cMissionState& state = *g_App.m_GameState;
  std::snprintf(state.m_szCampaignName, sizeof state.m_szCampaignName, "%s", cut + 1);
  if (char* dot = std::strrchr(state.m_szCampaignName, '.')) *dot = 0;
  if (cScreen* game = ScreensEnv::Get().CreateGameScreen(state.m_szCampaignName)) SetNext(game);
}

void cMenuScreen::StartDebugMission() {
  auto* list = As<cGuiEnumerator>(FindOnActivePage("enumdebugMission"));
  if (!list) return;
  const char* item = list->GetCurrentItem();
  if (!item || !*item) return;
  if (cScreen* game = ScreensEnv::Get().CreateGameScreen(item)) SetNext(game);
}
