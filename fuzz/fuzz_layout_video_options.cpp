// Option values from options.dat flowing into the video mode and the
// layout: any bytes loaded over the defaults and read into the members, the
// sky backdrop laid out for the size as the file gives it, the size checked
// against the display, the video configuration filled and stepped down to
// its floor, and the backdrop laid out again for the size that stood.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/scratch_folder.h"
#include "game/app/app_globals.h"
#include "game/app/app_settings.h"
#include "game/app/engine_options.h"
#include "game/app/settings_store.h"
#include "game/screens/sky_layer_overlay.h"
#include "platform/engine/file_stream_testing.h"

namespace {
std::string WriteFile(const std::string& path, const void* data, size_t size) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

// A layer of one picture two pixels wide: the most quads a row can take.
cSkyLayerOverlay& Overlay() {
  static cSkyLayerOverlay* overlay = [] {
    const std::string picture = "P6\n2 4\n255\n" + std::string(2 * 4 * 3, '\x40');
    const std::string path = WriteFile(ScratchRoot("video_options") + "sky.ppm", picture.data(), picture.size());
    auto* o = new cSkyLayerOverlay();
    o->Init(1, 1);
    o->AddFrame(0, path.c_str());
    return o;
  }();
  return *overlay;
}

void LayOut(int width, int height) {
  cSkyLayerOverlay& overlay = Overlay();
  overlay.SetScroll(g_App.m_fControlMouseSensitivity * g_App.m_fGraphicGamma * 1e6f);
  overlay.SetLayerSpeed(0, g_App.m_fControlJoystickSensitivity);
  overlay.SetLayerPosition(0, g_App.m_fMediaMusicVolume);
  const size_t quads = overlay.BuildQuads(width, height).size();
  if (quads > static_cast<size_t>(cSkyLayerOverlay::kMaxScreenSize) + 4) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool unsynced = (file_streams::SetSyncOnClose(false), true);
  (void)unsynced;
  // A file that does not load is kept aside beside it (.bad, .bad.1, ...):
  // each input starts in an emptied folder, so none sees another's copies.
  static const std::string folder = ScratchRoot("video_options") + "settings";
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directory(folder, ec);
  const std::string path = WriteFile(folder + "/options.dat", data, size);

  g_App.m_Settings.Clear();
  SetDefaultSettings(g_App);
  SettingsNotes notes;
  LoadSettingsFile(g_App, path.c_str(), notes);
  ReadSettingsIntoMembers(g_App, &notes);
  for (float value :
       {g_App.m_fGraphicMaxAnisotropy, g_App.m_fGraphicGamma, g_App.m_fMediaMusicVolume, g_App.m_fMediaEffectVolume,
        g_App.m_fControlMouseSensitivity, g_App.m_fControlJoystickSensitivity})
    if (!std::isfinite(value)) __builtin_trap();
  LayOut(g_App.m_iDisplayWidth, g_App.m_iDisplayHeight);

  // Headless, the display offers 640 x 480 to 1920 x 1200.
  CheckDisplaySize(g_App);
  if (g_App.m_iDisplayWidth < 320 || g_App.m_iDisplayWidth > 1920 || g_App.m_iDisplayHeight < 240 ||
      g_App.m_iDisplayHeight > 1200)
    __builtin_trap();
  VVideoConfig video(800, 600);
  FillVideoConfig(video);
  for (int steps = 0; DegradeVideoMode(video); ++steps)
    if (steps > 64) __builtin_trap();
  LayOut(video.m_iXRes, video.m_iYRes);
  return 0;
}
