#pragma once
// What the GUI toolkit and the screens find where the game's start-up puts
// it, set up by a test while the object lives: the install folder (the
// program's module placed in <root>/bin), the file plug-in in g_App, the
// null video at 1024 x 768 unless a mode is set already, and, once the test
// sets a time, the application clock over a millisecond tick it moves.
#include <cmath>
#include <cstdint>
#include <string>

#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "platform/engine/video.h"
#include "platform/engine/video_testing.h"
#include "platform/engine/vision.h"
#include "platform/win32/files_testing.h"
#include "platform/win32/time_testing.h"

class cFileInterface;

class ToolkitRig {
 public:
  ToolkitRig(const std::string& installRoot, cFileInterface* files) {
    SetInstallRoot(installRoot);
    g_App.m_pFileInterface = files;
    if (!Vision::Video.IsModeSet()) {
      Vision::Video.SetBackend(CreateNullVideoBackend(-1));
      m_bVideo = Vision::Video.Init("", "", nullptr) && Vision::Video.SetMode(VVideoConfig(1024, 768));
    }
  }
  ~ToolkitRig() {
    if (m_bClock) {
      win32_time::ResetSources();
      g_App.m_Timer.Reset();
    }
    if (m_bVideo) Vision::Video.DeInit();
    g_App.m_pFileInterface = nullptr;
    win32_files::SetModuleFileName("");
    app_paths::ResetForTests();
  }
  ToolkitRig(const ToolkitRig&) = delete;
  ToolkitRig& operator=(const ToolkitRig&) = delete;

  // InstallPath(relative) gives root + "/" + relative from now on.
  static void SetInstallRoot(const std::string& root) {
    win32_files::SetModuleFileName(root + "/bin/velmora");
    app_paths::ResetForTests();
  }
  // The application clock reads seconds from now on (whole milliseconds).
  void SetTime(double seconds) {
    if (!m_bClock) {
      m_bClock = true;
      win32_time::SetCounterSource(nullptr, 0);
      win32_time::SetTickSource([this] { return m_uTick; });
      m_uTick = 0;
      g_App.m_Timer.Reset();
    }
    m_uTick = static_cast<std::uint32_t>(std::llround(seconds * 1000.0));
  }

 private:
  std::uint32_t m_uTick = 0;
  bool m_bClock = false;
  bool m_bVideo = false;
};
