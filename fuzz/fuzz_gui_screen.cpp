// GUI screen files: any bytes parsed as XML and loaded into a manager, then
// every screen is shown and its widgets are driven the way the game drives
// them: pointer over each element, presses, navigation, keys, updates, the
// widgets' setters and clears. One small font and one sprite sheet stand
// behind every font and picture name, so labels, captions, buttons and the
// widgets built from them load as far as the XML lets them: fonts through
// the file plug-in, which answers every font name, and sprite sheets and
// pictures as files of a scratch install folder, written for each name the
// input carries before the manager reads it.
#include <tinyxml.h>
#include <unistd.h>

#include <set>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "tests/support/memory_files.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/gui_button.h"
#include "game/gui/gui_checkbox.h"
#include "game/gui/gui_edit.h"
#include "game/gui/gui_enumerator.h"
#include "game/gui/gui_input_assoc.h"
#include "game/gui/gui_label.h"
#include "game/gui/gui_manager.h"
#include "game/gui/gui_picture.h"
#include "game/gui/gui_slider.h"
#include "game/gui/gui_toolkit.h"
#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"
#include "platform/win32/files_testing.h"

namespace {

void PutU32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void PutI16At(std::vector<std::uint8_t>& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Line height 16; glyphs 8 x 12 advancing 8 from a 16 x 16 grid, space
// empty, one glyph with an offset.
std::vector<std::uint8_t> FontBytes() {
  std::vector<std::uint8_t> b(cBitmapFont::kDefSize, 0);
  PutI16At(b, cBitmapFont::kLineHeightOffset, 16);
  for (int c = 0; c < 256; ++c) {
    const std::size_t at = cBitmapFont::kGlyphOffset + cBitmapFont::kGlyphSize * static_cast<std::size_t>(c);
    const int v[7] = {
        (c % 16) * 16, (c / 16) * 16, c == 32 ? 0 : 8, c == 32 ? 0 : 12, c == 'g' ? 1 : 0, c == 'g' ? 2 : 0, 8};
    for (int k = 0; k < 7; ++k) PutI16At(b, at + 2 * static_cast<std::size_t>(k), v[k]);
  }
  return b;
}

// Six frames, one of them trimmed and one of zero size.
std::vector<std::uint8_t> SheetBytes() {
  std::vector<std::uint8_t> b;
  const std::string texture = "sheet";
  PutU32(b, static_cast<std::uint32_t>(texture.size()));
  b.insert(b.end(), texture.begin(), texture.end());
  const std::int32_t frames[][8] = {{32, 32, 0, 0, 32, 32, 0, 0},   {16, 16, 32, 0, 16, 16, 0, 0},
                                    {20, 20, 32, 16, 16, 16, 2, 2}, {8, 8, 48, 0, 8, 8, 3, 0},
                                    {64, 8, 0, 32, 64, 8, 0, 0},    {0, 0, 0, 0, 0, 0, 0, 0}};
  PutU32(b, sizeof frames / sizeof frames[0]);
  for (const auto& f : frames)
    for (std::int32_t v : f) PutU32(b, static_cast<std::uint32_t>(v));
  return b;
}

// A 4 x 4 24-bit bitmap, white.
std::vector<std::uint8_t> BitmapBytes() {
  std::vector<std::uint8_t> b = {'B', 'M'};
  const std::uint32_t row = 12, pixels = row * 4;
  PutU32(b, 54 + pixels);
  PutU32(b, 0);
  PutU32(b, 54);
  PutU32(b, 40);
  PutU32(b, 4);
  PutU32(b, 4);
  b.push_back(1);
  b.push_back(0);
  b.push_back(24);
  b.push_back(0);
  PutU32(b, 0);
  PutU32(b, pixels);
  PutU32(b, 2835);
  PutU32(b, 2835);
  PutU32(b, 0);
  PutU32(b, 0);
  b.insert(b.end(), pixels, 0xFF);
  return b;
}

std::string g_Root;
std::vector<std::uint8_t> g_Sheet, g_Bitmap;

// The file plug-in as the toolkit sees it: every ".def" it opens is the one
// font; other names are asked of the scratch folder (the picture names the
// texture lookup tries).
class cFuzzFiles final : public cFileInterface {
 public:
  cMemoryFiles font;

  static bool IsDef(const char* path) {
    const std::size_t n = path ? std::strlen(path) : 0;
    return n >= 4 && std::strcmp(path + n - 4, ".def") == 0;
  }
  int GetVersion() override { return 1; }
  bool CreateFolder(const char*) override { return false; }
  bool FolderExists(const char*) override { return false; }
  bool FindFile(const char*, int, char*, int) override { return false; }
  bool FileExists(const char* path) override {
    std::error_code ec;
    return IsDef(path) || (path && std::filesystem::is_regular_file(path, ec));
  }
  bool DeleteFile(const char*) override { return false; }
  bool RenameFile(const char*, const char*) override { return false; }
  int GetFileSize(const char* path) override { return IsDef(path) ? font.GetFileSize("font.def") : -1; }
  int GetSize(FileHandle file) override { return font.GetSize(file); }
  bool IsEndOfFile(FileHandle file) override { return font.IsEndOfFile(file); }
  FileHandle Open(const char* path, int access, int disposition) override {
    if (!IsDef(path) || (access & FILE_ACCESS_WRITE)) return 0;
    return font.Open("font.def", access, disposition);
  }
  bool Read(FileHandle file, void* buffer, int* count) override { return font.Read(file, buffer, count); }
  bool Write(FileHandle, const void*, int* count) override {
    if (count) *count = 0;
    return false;
  }
  int Tell(FileHandle file) override { return font.Tell(file); }
  bool Seek(FileHandle file, int origin, int offset) override { return font.Seek(file, origin, offset); }
  void Close(FileHandle file) override { font.Close(file); }
  bool FlushFile(FileHandle) override { return false; }
  bool ReplaceFile(const char*, const char*) override { return false; }
};
cFuzzFiles g_Files;

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A value that could name a file of the install folder: a plain relative
// name that stays inside it.
bool IsFileName(const std::string& v) {
  if (v.empty() || v.size() > 120 || v.front() == '/' || v.back() == '/' || v.find("..") != std::string::npos)
    return false;
  for (char c : v)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.' && c != '/') return false;
  return true;
}

// The one sheet (its picture beside it) and the one picture stand behind
// name N: N.def, N.bmp and sheet.bmp in N's folder. At most a few thousand
// names a run, so a long run does not fill the disk.
void Provide(const std::string& name) {
  static std::set<std::string> done;
  if (done.size() >= 4096 || !done.insert(name).second) return;
  const std::filesystem::path path = std::filesystem::path(g_Root) / name;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec || std::filesystem::is_directory(path, ec)) return;
  WriteBytes(path.string() + ".def", g_Sheet);
  WriteBytes(path.string() + ".bmp", g_Bitmap);
  const std::filesystem::path sheet = path.parent_path() / "sheet.bmp";
  if (!std::filesystem::exists(sheet, ec)) WriteBytes(sheet.string(), g_Bitmap);
}

// Every attribute value and text of the document that could name a file
// (walked without recursion: the input may nest deeply).
void ProvideNames(const TiXmlNode* root) {
  std::vector<const TiXmlNode*> stack{root};
  while (!stack.empty()) {
    const TiXmlNode* n = stack.back();
    stack.pop_back();
    if (const TiXmlElement* e = n->ToElement())
      for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
        if (IsFileName(a->ValueStr())) Provide(a->ValueStr());
    if (const TiXmlText* t = n->ToText())
      if (IsFileName(t->ValueStr())) Provide(t->ValueStr());
    for (const TiXmlNode* c = n->FirstChild(); c; c = c->NextSibling()) stack.push_back(c);
  }
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  g_Root = ScratchRoot("gui");
  std::filesystem::create_directories(g_Root + "bin");
  g_Sheet = SheetBytes();
  g_Bitmap = BitmapBytes();
  g_Files.font.files["font.def"] = FontBytes();
  // The install folder is the scratch folder: the program's module in bin.
  win32_files::SetModuleFileName(g_Root + "bin/velmora");
  app_paths::ResetForTests();
  g_App.m_pFileInterface = &g_Files;
  // A screen of 1024 x 768 for the texts' boxes.
  Vision::Video.SetBackend(CreateNullVideoBackend(-1));
  if (Vision::Video.Init("", "", nullptr)) Vision::Video.SetMode(VVideoConfig(1024, 768));
}

// Collects the tree below e, depth first, so that callers can walk it while
// nothing is deleted.
void Collect(cGuiElement* e, std::vector<cGuiElement*>& out) {
  for (cGuiElement* c = e->GetFirstChild(); c; c = c->GetNext()) {
    out.push_back(c);
    Collect(c, out);
  }
}

void PointAt(cGuiManager& manager, cGuiElement* e) {
  float l, t, r, b;
  e->GetScreenRect(l, t, r, b);
  const float x = 0.5f * (l + r), y = 0.5f * (t + b);
  manager.OnMouse(l - 1, t - 1, 0);
  manager.OnMouse(x, y, 0);
  manager.OnMouse(x, y, 1);
  manager.OnMouse(x + 7, y, 1);  // a drag
  manager.OnMouse(x + 7, y, 0);
  manager.OnMouse(x, y, 2);
  manager.OnMouse(r, b, 0);
}

void UseSetters(cGuiElement* e, std::uint8_t pick) {
  if (auto* label = dynamic_cast<cGuiLabel*>(e)) {
    label->SetText("A g\ttab\r\nsecond line that is long enough to wrap");
    label->SetEffect(pick % 4, 0.5f);
    label->SetTextOffset(3, -2);
  }
  if (auto* edit = dynamic_cast<cGuiEdit*>(e)) {
    edit->SetText("abc123");
    for (int key : {GUI_KEY_HOME, GUI_KEY_RIGHT, GUI_KEY_DELETE, GUI_KEY_END, GUI_KEY_BACKSPACE, GUI_KEY_LEFT})
      edit->OnKey(0, key, false, false, false);
    edit->OnKey('Z', GUI_KEY_CHAR, false, false, false);
    edit->SetCursor(pick);
  }
  if (auto* button = dynamic_cast<cGuiButton*>(e)) {
    button->SetCaption("Go");
    button->SetHotKey(pick, 0, 0, 0);
    button->OnHotKey(pick, 0, 0, 0);
    button->ToggleEnabled();
  }
  if (auto* check = dynamic_cast<cGuiCheckbox*>(e)) check->SetChecked(pick & 1);
  if (auto* en = dynamic_cast<cGuiEnumerator*>(e)) {
    en->SetItems(pick & 1 ? "one;two;;three" : "");
    en->SetIndex(pick - 3);
  }
  if (auto* slider = dynamic_cast<cGuiSlider*>(e)) {
    slider->SetRange(pick & 1 ? 5.0f : 0.0f, 5);
    slider->SetValue(pick);
  }
  if (auto* assoc = dynamic_cast<cGuiInputAssoc*>(e)) {
    assoc->SetCaption("Key");
    assoc->SetActive(pick & 1);
    assoc->SetMarked(pick & 2);
  }
  if (auto* picture = dynamic_cast<cGuiPicture*>(e)) {
    if (pick & 4) picture->SetImage("other");
  }
  e->SetColor(0.5f, 2, -1, pick & 8 ? std::numeric_limits<float>::quiet_NaN() : 0.75f);
  e->SetScale(pick & 16 ? 2.0f : 1.0f);
  e->Refresh();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  std::string text(reinterpret_cast<const char*>(data), size);
  TiXmlDocument doc;
  if (!GuiToolkit::ParseXml(doc, text.c_str())) return 0;
  ProvideNames(&doc);
  g_guiFocusedElement = nullptr;
  g_guiMouseButtons = 0;
  g_guiDrawOrder = 0;
  const std::uint8_t pick = size ? data[size / 2] : 0;
  {
    cGuiManager manager;
    manager.LoadDocument(doc);
    std::vector<std::string> names;
    for (cGuiElement* s = manager.GetFirstScreen(); s; s = s->GetNext()) names.emplace_back(s->GetName());
    for (const std::string& name : names) {
      manager.SwitchTo(name.c_str(), 3 + (pick & 1), 3 + ((pick >> 1) & 1));
      cGuiElement* screen = manager.GetActive();
      if (!screen) continue;
      std::vector<cGuiElement*> all;
      Collect(screen, all);
      for (cGuiElement* e : all) PointAt(manager, e);
      for (int i = 0; i < 3; ++i) {
        manager.NavigateDown();
        manager.NavigateRight();
        manager.OnKey('a', GUI_KEY_CHAR, false, false, false);
        manager.NavigateLeft();
        manager.NavigateUp();
        manager.Activate();
        manager.Update(0.1f);
      }
      for (cGuiElement* e : all) {
        UseSetters(e, pick);
        e->SetVisible(false);
        e->SetVisible(true);
      }
      manager.Update(0.5f);
      manager.Update(std::numeric_limits<float>::quiet_NaN());
      for (cGuiElement* e : all) PointAt(manager, e);
      // Clearing a widget deletes what it holds, the focus included; only
      // the widget itself is used afterwards.
      if (!all.empty()) {
        cGuiElement* victim = all[pick % all.size()];
        victim->Clear();
        victim->Update(0.1f);
        victim->Refresh();
      }
      manager.Update(0.1f);
      manager.OnMouse(1, 1, 1);
      manager.NavigateDown();
    }
    manager.Remove(names.empty() ? "" : names.front().c_str());
    manager.Update(1);
    manager.Clear();
  }
  g_guiFocusedElement = nullptr;
  return 0;
}
