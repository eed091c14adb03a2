#include "game/app/screenshots.h"

#include <cstdio>

#include "game/app/paths.h"
#include "game/app/resources.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "platform/win32/system.h"

namespace {
constexpr size_t kNameSize = 260;

char g_sequencePrefix[64] = {};
int g_sequenceCounter = 0;

// The images folder is empty when its path did not fit either; a bare file
// name would land in the current folder.
bool NameFits(int len) {
  return len > 0 && static_cast<size_t>(len) < kNameSize && ImagesPath("")[0] != '\0';
}
}  // namespace

bool SaveSequenceShot(bool firstFrame) {
  if (firstFrame) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    std::snprintf(g_sequencePrefix, sizeof g_sequencePrefix, "seq_%04i%02i%02i_%02i%02i%02i_", t.wYear, t.wMonth,
                  t.wDay, t.wHour, t.wMinute, t.wSecond);
    g_sequenceCounter = 0;
  }
  char name[kNameSize];
  const int len =
      std::snprintf(name, sizeof name, "%s%s%05i.jpg", ImagesPath("Shots/"), g_sequencePrefix, g_sequenceCounter);
  ++g_sequenceCounter;
  // A cut name would lose the counter and the extension, so every frame
  // would overwrite the one before: no file rather than a wrong one.
  if (!NameFits(len)) return false;
  return SaveScreenShot(name);
}

bool SaveScreenShot(const char* fileName) {
  char name[kNameSize];
  if (!fileName) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    const int len = std::snprintf(name, sizeof name, "%s%04i%02i%02i_%02i%02i%02i%03i.bmp", ImagesPath("Shots/"),
                                  t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    if (!NameFits(len)) return false;
    fileName = name;
  }
  return Vision::Game.SaveScreenShot(fileName, false, true);
}

bool ShowSplashScreen(const char* textureName) {
  VisScreenMask_cl* mask =
      CreateScreenMask(textureName, Vision::Video.GetScreenWidth(), Vision::Video.GetScreenHeight());
  if (!mask) return false;
  mask->SetVisible(true);
  Vision::RenderScreenMasks();
  Vision::Video.UpdateScreen();
  delete mask;
  return true;
}
