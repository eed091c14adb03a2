// The savegame pages of the menu: the load list with its selection, loading
// into the running campaign, deleting, and saving under a proposed name with
// the overwrite question.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

#include "game/app/app_globals.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/paths.h"
#include "game/gui/gui_button.h"
#include "game/gui/gui_edit.h"
#include "game/gui/gui_element.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/screens/campaign_name.h"
#include "game/screens/highscore_table.h"
#include "game/screens/listed_files.h"
#include "game/screens/menu_screen.h"
#include "game/screens/screen_widgets.h"
#include "game/screens/mission_state.h"
#include "game/screens/save_game_record.h"
#include "platform/win32/files.h"
#include "plugins/api/file_interface.h"

namespace {

using namespace ScreenWidgets;

// The local short date of a file's last write, or "" when it cannot be had.
// Dates are shown in local time, so a game saved just after midnight shows
// the day it was saved on.
std::string FileDate(const std::string& path) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return {};
  FindClose(find);
  const std::time_t when = static_cast<std::time_t>(FileTimeToUnixTime(data.ftLastWriteTime));
  std::tm local{};
  if (!localtime_r(&when, &local)) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  return text;
}

// A savegame name becomes a file name in the slots folder only when it
// cannot name another folder or file.
bool IsSafeSaveName(const char* name) {
  if (!name || !*name) return false;
  if (std::strpbrk(name, "/\\:")) return false;
  return std::strstr(name, "..") == nullptr;
}

std::string SavePath(const char* name) {
  std::string path = std::string(DataPath("slots/")) + name + ".savegame";
  if (path.size() > 259) path.clear();
  return path;
}

}  // namespace

void cMenuScreen::BuildLoadPages() {
  if (cGuiElement* page = m_pGui->Find("loadgame")) {
    LabelText(page, "lblLoadGame", Text(1017));
    LabelText(page, "lblLoadGameHeaderName", Text(1018));
    LabelText(page, "lblLoadGameHeaderDate", Text(1019));
    LabelText(page, "lblLoadGameHeaderMission", Text(1020));
    Caption(page, "btnLoadGameBack", Text(1015), this);
    Caption(page, "btnLoadGameDelete", Text(1021), this);
    Caption(page, "btnLoadGameLoad", Text(1022), this);
    for (const char* name : {"btnLoadGameScrollUp", "btnLoadGameScrollDown"})
      if (cGuiElement* e = Child(page, name)) e->SetListener(this);
    for (int i = 0; i < MENU_LIST_ROWS; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "LoadGameListEntry%i", i);
      if (cGuiElement* e = Child(page, name)) e->SetListener(this);
      std::snprintf(name, sizeof name, "btnLoadGameListEntry%i", i);
      if (cGuiElement* e = Child(page, name)) e->SetListener(this);
    }
  }
  if (cGuiElement* page = m_pGui->Find("SaveGameName")) {
    Caption(page, "btnSaveGameBack", Text(1146), this);
    Caption(page, "btnSaveGameNext", Text(1147), this);
    LabelText(page, "lblEnterName", Text(1148));
  }
}

void cMenuScreen::BuildLoadList(bool percent) {
  m_LoadList.Reset();
  cFileInterface* files = g_App.m_pFileInterface;
  if (!files) return;
  const std::string pattern = DataPath("slots/*.savegame");
  char found[260];
  for (int i = 0; files->FindFile(pattern.c_str(), i, found, sizeof found); ++i) {
    cLoadGameEntry entry;
    const std::string path = std::string(DataPath("slots/")) + found;
    if (path.size() >= sizeof entry.m_szPath) continue;
    cSaveGameRecord record;
    if (!record.Load(path.c_str())) continue;
    const std::string date = FileDate(path);
    if (date.empty()) continue;
    const std::size_t nameLength = std::strlen(found) > 9 ? std::strlen(found) - 9 : 0;
    std::snprintf(entry.m_szName, sizeof entry.m_szName, "%.*s", static_cast<int>(nameLength), found);
    std::snprintf(entry.m_szDate, sizeof entry.m_szDate, "%s", date.c_str());
    int used = 0, accomplished = 0;
    const char *name, *text;
    bool open, done, third;
    for (int e = 0; e < CAMPAIGN_ENTRY_COUNT; ++e) {
      if (!record.GetEntry(e, &name, &text, &open, &done, &third)) continue;
      ++used;
      if (done) ++accomplished;
    }
    if (percent) {
      // No used entry counts as none accomplished.
      std::snprintf(entry.m_szMissions, sizeof entry.m_szMissions, "%03i%%", used ? accomplished * 100 / used : 0);
    } else {
      std::snprintf(entry.m_szMissions, sizeof entry.m_szMissions, "%i", accomplished);
    }
    std::snprintf(entry.m_szPath, sizeof entry.m_szPath, "%s", path.c_str());
    m_LoadList.m_Entries.push_back(entry);
  }
  // The files' listing passes over folders: a folder that goes by a
  // savegame's name is named rather than left out without a word.
  ListFiles(pattern.c_str());
}

void cMenuScreen::SelectLoadRow(cGuiElement* button) {
  const char* name = button->GetName() ? button->GetName() : "";
  const char* at = strcasestr(name, "btnLoadGameListEntry");
  if (!at) return;
  const int n = std::atoi(at + std::strlen("btnLoadGameListEntry"));
  if (n < 0 || n >= MENU_LIST_ROWS) return;
  const int previous = m_LoadList.m_iSelected - m_LoadList.m_iFirstRow;
  if (previous >= 0 && previous < MENU_LIST_ROWS) {
    char text[64];
    std::snprintf(text, sizeof text, "btnLoadGameListEntry%i", previous);
    if (auto* old = As<cGuiButton>(FindOnActivePage(text))) old->SetState(GUI_BUTTON_NORMAL);
  }
  if (auto* clicked = As<cGuiButton>(button)) clicked->SetState(GUI_BUTTON_DISABLED);
  m_LoadList.m_iSelected = m_LoadList.m_iFirstRow + n;
  // A row chosen by keys held the focus, and a disabled button shows none:
  // the focus goes on to where the page begins (its Load button), ready to
  // act on the choice, instead of resting where nothing shows it.
  if (g_guiFocusedElement == button)
    if (cGuiElement* page = m_pGui->GetActive()) FocusByName(page->GetInitialFocus());
}

void cMenuScreen::LoadSelected() {
  const int selected = m_LoadList.m_iSelected;
  if (selected < 0 || selected >= static_cast<int>(m_LoadList.m_Entries.size())) return;
  // Read into a record of its own first: a file that no longer loads leaves
  // the running campaign as it was.
  cSaveGameRecord loaded;
  if (!loaded.Load(m_LoadList.m_Entries[static_cast<std::size_t>(selected)].m_szPath)) return;
  ReportUnplayableEntries(loaded);
  *g_App.m_SaveGame = loaded;
  const char *name, *text;
  bool open, accomplished, third;
  for (int i = 0; g_App.m_SaveGame->GetEntry(i, &name, &text, &open, &accomplished, &third); ++i)
    if (std::find(m_Countries.begin(), m_Countries.end(), text) == m_Countries.end()) m_Countries.emplace_back(text);
  cGuiElement* page = m_pGui->Find("startMission");
  if (page && Child(page, "missionMap")) BuildMissionMap(page, true);
  SwitchTo("startMission", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
  FocusByName("btnMissionSave");
}

void cMenuScreen::DeleteSelected() {
  const int selected = m_LoadList.m_iSelected;
  cFileInterface* files = g_App.m_pFileInterface;
  if (files && selected >= 0 && selected < static_cast<int>(m_LoadList.m_Entries.size()))
    files->DeleteFile(m_LoadList.m_Entries[static_cast<std::size_t>(selected)].m_szPath);
  BuildLoadList(true);
  ShowLoadList();
  SwitchTo("loadgame", GUI_FADE_BRIGHT, GUI_FADE_ALPHA);
}

void cMenuScreen::OpenSaveName() {
  SwitchTo("SaveGameName", GUI_FADE_ALPHA, GUI_FADE_BRIGHT);
  auto* edit = As<cGuiEdit>(FindOnActivePage("editSaveGameName"));
  if (!edit) return;
  // The running campaign's player: a mission clears the name it was started
  // with, and a loaded campaign brings its own.
  const char* player = g_App.m_SaveGame->State().m_szPlayerName;
  if (!player[0]) player = g_App.m_GameState->m_szPlayerName;
  char proposal[64];
  std::snprintf(proposal, sizeof proposal, "%.32s-%s", player, LocalDateText().c_str());
  edit->SetText(proposal);
  edit->SetCursor(static_cast<int>(std::strlen(edit->GetBuffer())));
}

void cMenuScreen::SaveFromPage(cGuiElement* page, bool askBeforeOverwrite) {
  auto* edit = As<cGuiEdit>(Child(page, "editSaveGameName"));
  char name[128] = {};
  if (edit) edit->GetText(name, sizeof name);
  const std::string path = IsSafeSaveName(name) ? SavePath(name) : std::string();
  cFileInterface* files = g_App.m_pFileInterface;
  if (askBeforeOverwrite && !path.empty() && files && files->FileExists(path.c_str())) {
    SwitchTo("startMission", GUI_FADE_ALPHA, GUI_FADE_ALPHA);
    SwitchTo("mainmenuoverwritegame", GUI_FADE_ALPHA, GUI_FADE_BRIGHT);
    return;
  }
  // A name that cannot be a file name saves nothing, as a refused file name
  // would; the slots folder is made on the way.
  if (!path.empty()) {
    if (files) files->CreateFolder(DataPath("slots"));
    g_App.m_SaveGame->Save(path.c_str());
  }
  SwitchTo("startMission", GUI_FADE_BRIGHT, GUI_FADE_ALPHA);
  FocusByName("btnMissionSave");
}
