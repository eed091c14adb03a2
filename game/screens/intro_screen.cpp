#include "game/screens/intro_screen.h"

#include "game/app/app_globals.h"
#include "game/app/input/input_manager.h"
#include "game/app/paths.h"
#include "game/screens/menu_screen.h"
#include "game/gui/gui_toolkit.h"
#include "game/screens/loading_overlay.h"
#include "game/world/video_texture.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"

namespace {

constexpr const char* kLogoMovie = "gfx/screens/intro/intro_logo.mpg";
constexpr const char* kIntroMovie = "gfx/screens/intro/intro.mpg";

// A white, visible mask.
std::unique_ptr<VisScreenMask_cl> NewMask() {
  auto mask = std::make_unique<VisScreenMask_cl>();
  mask->SetColor(VColorRef(255, 255, 255, 255));
  mask->SetVisible(true);
  return mask;
}

// Any pressed button, moved hat or deflected axis of any device; a moved
// mouse counts too.
bool AnyControlPressed() {
  InputDeviceId id{};
  char deviceName[INPUT_CONTROL_NAME_SIZE];
  char controlName[INPUT_CONTROL_NAME_SIZE];
  int type = 0, kind = 0, index = 0;
  float value = 0.0f;
  return g_App.m_Input->DetectControl(&id, deviceName, &type, controlName, &kind, &index, &value);
}

}  // namespace

cIntroScreen::cIntroScreen() = default;

// Leave normally releases both; a screen deleted without it must not leave
// a mask on the screen or a decoding thread running.
cIntroScreen::~cIntroScreen() = default;

bool cIntroScreen::Enter() {
  m_bFirstMovie = true;
  cLoadingOverlay overlay;
  overlay.Draw(0.0f);

  m_pVideo = std::make_unique<cVideoTexture>();
  overlay.Draw(0.2f);
  // A movie that cannot be opened reports its end at the first Update.
  m_pVideo->Open(InstallPath(kLogoMovie), true);

  m_pMask = NewMask();
  overlay.Draw(0.4f);
  overlay.Draw(0.6f);
  overlay.Draw(0.8f);

  int w = 0, h = 0;
  m_pVideo->GetVideoSize(w, h);
  m_pMask->SetTextureObject(m_pVideo->GetTexture());
  // Rows flipped; only the movie's part of the power-of-two texture; the
  // whole screen, whatever the movie's aspect.
  m_pMask->SetTextureRange(0.0f, static_cast<float>(h), static_cast<float>(w), 0.0f);
  m_pMask->SetTargetSize(static_cast<float>(Vision::Video.GetScreenWidth() + 2),
                         static_cast<float>(Vision::Video.GetScreenHeight() + 2));
  m_pMask->SetPos(-1.0f, -1.0f);

  m_pVideo->Open(nullptr);
  overlay.Draw(1.0f);
  g_App.m_Timer.Reset();
  return true;
}

void cIntroScreen::StartSecondMovie() {
  m_pMask.reset();
  m_pVideo.reset();
  m_pVideo = std::make_unique<cVideoTexture>();
  m_pMask = NewMask();
  m_bFirstMovie = false;
  m_pVideo->Open(InstallPath(kIntroMovie), true);
  int w = 0, h = 0;
  m_pVideo->GetVideoSize(w, h);
  m_pMask->SetTextureObject(m_pVideo->GetTexture());
  // One pixel trimmed on every side, rows flipped; the width filled, the
  // aspect kept, centred vertically.
  m_pMask->SetTextureRange(1.0f, static_cast<float>(h - 2), static_cast<float>(w - 2), 1.0f);
  if (w > 0) {
    const float s = static_cast<float>(Vision::Video.GetScreenWidth() + 2) / static_cast<float>(w);
    const float tw = static_cast<float>(w) * s;
    const float th = static_cast<float>(h) * s;
    m_pMask->SetTargetSize(tw, th);
    m_pMask->SetPos(
        -1.0f, static_cast<float>(static_cast<int>((static_cast<float>(Vision::Video.GetScreenHeight()) - th) / 2.0f)));
  }
  m_pVideo->Open(nullptr);
}

bool cIntroScreen::Update(float /*frameTime*/) {
  // Done: the successor is named and taken after this frame.
  if (GetNext() != this) return true;
  bool ended = AnyControlPressed();
  if (!ended && m_pVideo) {
    if (m_pVideo->Update())
      m_pVideo->UploadFrame();
    else
      ended = true;
  }
  if (!m_pVideo) ended = true;
  if (!ended) return true;
  if (m_bFirstMovie) {
    StartSecondMovie();
  } else {
    SetNext(new cMenuScreen(false));
  }
  return true;
}

bool cIntroScreen::Leave() {
  m_pMask.reset();
  if (m_pVideo) m_pVideo->Close();
  m_pVideo.reset();
  return true;
}
