// A country's hit mask from outside bytes: the over image's frame (from its
// .def) and the picture beside the country file, which is both the mask and
// the over image's texture, as the demo's countries have it. Any frame and
// any bytes build a country that answers the pointer inside its mask only,
// holds its pictures to a map of any size and never reads past the picture.
//
// Input: eight int32 of the frame (width, height, srcX, srcY, srcWidth,
// srcHeight, offsetX, offsetY), two uint16 of the map's size, then the
// picture's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/gui/gui_country.h"
#include "game/gui/gui_manager.h"
#include "game/gui/sprite_sheet.h"
#include "platform/engine/texture.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"
#include "platform/win32/files_testing.h"
#include "plugins/api/file_interface.h"

namespace {

std::string g_Root;
std::string g_Countries;

// The file plug-in as the texture lookup asks it: whether a picture of a
// name is there. Nothing else is read through it here.
class cFuzzFiles final : public cFileInterface {
 public:
  int GetVersion() override { return 1; }
  bool CreateFolder(const char*) override { return false; }
  bool FolderExists(const char*) override { return false; }
  bool FindFile(const char*, int, char*, int) override { return false; }
  bool FileExists(const char* path) override {
    std::error_code ec;
    return path && std::filesystem::is_regular_file(path, ec);
  }
  bool DeleteFile(const char*) override { return false; }
  bool RenameFile(const char*, const char*) override { return false; }
  int GetFileSize(const char*) override { return -1; }
  int GetSize(FileHandle) override { return -1; }
  bool IsEndOfFile(FileHandle) override { return true; }
  FileHandle Open(const char*, int, int) override { return 0; }
  bool Read(FileHandle, void*, int* count) override {
    if (count) *count = 0;
    return false;
  }
  bool Write(FileHandle, const void*, int* count) override {
    if (count) *count = 0;
    return false;
  }
  int Tell(FileHandle) override { return -1; }
  bool Seek(FileHandle, int, int) override { return false; }
  void Close(FileHandle) override {}
  bool FlushFile(FileHandle) override { return false; }
  bool ReplaceFile(const char*, const char*) override { return false; }
};
cFuzzFiles g_Files;

void WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  g_Root = ScratchRoot("country");
  g_Countries = g_Root + "gfx/screens/menu/countries/";
  std::filesystem::create_directories(g_Root + "bin");
  std::filesystem::create_directories(g_Countries);
  win32_files::SetModuleFileName(g_Root + "bin/velmora");
  app_paths::ResetForTests();
  g_App.m_pFileInterface = &g_Files;
  Vision::File.AddRootDirectory(g_Root.c_str());
  Vision::Video.SetBackend(CreateNullVideoBackend(-1));
  if (Vision::Video.Init("", "", nullptr)) Vision::Video.SetMode(VVideoConfig(1024, 768));
  const std::string xml =
      "<country><name>Fuzz</name><images><normal>c_over</normal><over>c_over</over><info>c_over</info></images>"
      "</country>";
  WriteBytes(g_Countries + "c.xml", reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size());
}

std::int32_t I32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
  return static_cast<std::int32_t>(v);
}

void PutU32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Setup();
  constexpr std::size_t kHead = 8 * 4 + 2 * 2;
  if (size < kHead) return 0;
  std::int32_t frame[8];
  for (int i = 0; i < 8; ++i) frame[i] = I32(data + 4 * i);
  // Masks up to the product's own bound are allocated whole for every
  // input; beyond a few megabytes each run costs more than it finds.
  if (frame[4] > 0 && frame[5] > 0 && static_cast<std::int64_t>(frame[4]) * frame[5] > (std::int64_t{1} << 18)) {
    frame[4] %= 512;
    frame[5] %= 512;
  }
  const int mapW = data[32] | (data[33] << 8), mapH = data[34] | (data[35] << 8);

  std::vector<std::uint8_t> def;
  PutU32(def, 1);
  def.push_back('c');
  PutU32(def, 1);
  for (std::int32_t v : frame) PutU32(def, static_cast<std::uint32_t>(v));
  WriteBytes(g_Countries + "c_over.def", def.data(), def.size());
  WriteBytes(g_Countries + "c.png", data + kHead, size - kHead);

  {
    cGuiManager manager;
    cGuiElement map(&manager, "map", nullptr);
    map.SetSize(static_cast<float>(mapW), static_cast<float>(mapH));
    auto* country = new cGuiCountry(&manager, "c", (g_Countries + "c.xml").c_str(), &map);
    const int w = country->GetMaskWidth(), h = country->GetMaskHeight();
    int cells = 0;
    for (int r = -1; r <= h; r += 1 + h / 64)
      for (int c = -1; c <= w; c += 1 + w / 64) cells += country->GetMaskCell(c, r);
    (void)cells;
    float cx = 0, cy = 0;
    country->GetCenter(cx, cy);
    country->SetEnabled(frame[0] & 1);
    // The pointer across the shape's rectangle and around it, the
    // button held on every second step.
    float left = cx - 0.5f * static_cast<float>(w) - 2, top = cy - 0.5f * static_cast<float>(h) - 2;
    const int stepsX = w + 4 < 16 ? w + 4 : 16, stepsY = h + 4 < 16 ? h + 4 : 16;
    const float dx = static_cast<float>(w + 4) / static_cast<float>(stepsX);
    const float dy = static_cast<float>(h + 4) / static_cast<float>(stepsY);
    for (int j = 0; j < stepsY; ++j)
      for (int i = 0; i < stepsX; ++i)
        country->OnMouse(left + dx * static_cast<float>(i), top + dy * static_cast<float>(j),
                         static_cast<std::uint32_t>((i + j) & 1));
    if (cSpriteSheet* over = country->GetOverImage()) {
      over->SetSize(static_cast<float>(mapW), static_cast<float>(mapH));
      country->OnMouse(cx, cy, 1);
    }
    country->SetColor(1, 1, 1, 1);
    int order = 0;
    country->AssignDrawOrder(order);
    country->Refresh();
    delete country;
  }
  Vision::TextureManager.PurgeUnusedTextures();
  return 0;
}
