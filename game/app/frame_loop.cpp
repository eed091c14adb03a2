#include "game/app/frame_loop.h"

#include "game/app/app_globals.h"
#include "game/app/input/input_manager.h"
#include "game/app/audio/music_player.h"
#include "game/app/screen.h"
#include "game/app/scripts/script_console.h"
#include "game/app/screenshots.h"
#include "platform/engine/context.h"
#include "platform/engine/particle_group.h"
#include "platform/engine/render_steps.h"
#include "platform/engine/services.h"
#include "platform/engine/vision.h"
#include "platform/host/host.h"
#include "plugins/api/sound_interface.h"
#include "platform/win32/environment.h"
#include "platform/win32/keys.h"
#include "platform/win32/time.h"

bool g_bF11Latch = false;
bool g_bF10Latch = false;

void cFrameLoop::RenderActiveContexts() {
  IVisApp_cl* app = Vision::GetApplication();
  static IVisApp_cl fallbackApp;
  IVisRenderLoop_cl* loop = (app ? app : &fallbackApp)->GetAppRenderLoop();
  loop->OpenFrame();
  VisContextTable_cl& table = Vision::Contexts;
  if (table.GetContextCount() < 2) {
    loop->OnDoRenderLoop(nullptr);
  } else {
    static constexpr int kForward[] = {0, 1, 2, 3};
    static constexpr int kReverse[] = {4, 3, 2, 1, 0};
    const bool reverse = table.IsReverseOrder();
    const int* order = reverse ? kReverse : kForward;
    const int count = reverse ? 5 : 4;
    for (int i = 0; i < count; ++i) {
      const int index = order[i];
      VisRenderContext_cl* context = table.GetContext(index);
      if (!context || !(table.GetActiveMask() & (1u << index))) continue;
      context->Activate();
      // A context with a loop of its own (the glow scene, the shadow depth
      // pass) renders through it; the others through the application's.
      IVisRenderLoop_cl* own = context->GetRenderLoop();
      (own ? own : loop)->OnDoRenderLoop(nullptr);
    }
  }
  loop->CloseFrame();
  Vision::Video.UpdateScreen();
}

void cFrameLoop::UpdateScene() {
  // The 3-D scene moves on only in frames that show it: the entities think,
  // the world's listeners (terrain streaming around the camera) tick, and
  // what was removed is freed. The particle groups follow once the frame
  // is drawn (TickParticles), so what the think pass spawned is seen: a
  // muzzle flash or a gun streak lives for one tick only.
  Vision::Game.RunThinkFunctions();
  Vision::Game.TickGlobalListeners();
  Vision::Game.FreeRemovedEntities();
  // What counts as seen is what the game's camera shows this frame: the
  // target brackets, the effects of burning objects and the shadow casters
  // all ask for it.
  if (const VisContextCamera_cl* camera = g_App.m_pCamera)
    Vision::Game.SetViewCamera(camera->GetPosition(), camera->GetRotation(), Vision::Renderer.m_fFovX,
                               Vision::Renderer.GetFarClipPlane());
  Vision::Game.UpdateVisibility();
  particle_groups::RecordDrawn();
}

void cFrameLoop::TickParticles() { particle_groups::TickEach(); }

bool cFrameLoop::RunPass() {
  // A fixed frame rate from the environment holds both clocks to it, except
  // while a shot sequence forces its own.
  static const int fixedRate = platform_env::FixedFrameRate();
  if (fixedRate > 0 && !m_bSequence) {
    Vision::Timer.ForceFrameRate(fixedRate);
    g_App.m_Timer.SetStep(1.0 / fixedRate);
  }
  // The millisecond tick too, once start-up has made it a stepped one (two
  // enemy guns pick the bursts they trace by it, and a traced burst draws
  // on the game's random numbers).
  if (fixedRate > 0) win32_time::AdvanceSteppedTick(1000.0 / fixedRate);
  g_App.m_Timer.Tick();

  if (m_pCurrent != ActiveScreen) {
    if (m_pCurrent) {
      m_pCurrent->Leave();
      delete m_pCurrent;
    }
    m_pCurrent = ActiveScreen;
    if (m_pCurrent) m_pCurrent->Enter();
  }

  float frameTime = static_cast<float>(g_App.m_Timer.GetFrameTime());
  if (frameTime < 0.00001f) frameTime = 0.00001f;

  platform_host::Step();
  g_App.m_Input->Update(frameTime);
  g_MusicPlayer.Update(frameTime);
  if (g_App.m_bCheatMode) {
    if (g_App.m_Input->HasActionChanged(10)) Vision::Profiling.NextPage();
    if (g_App.m_Input->HasActionChanged(11)) Vision::Profiling.PreviousPage();
  }
  if (!g_App.m_bSoundMultithread && g_App.m_pSoundInterface) g_App.m_pSoundInterface->Update();

  if (m_pCurrent) {
    if (m_pCurrent->Update(frameTime)) {
      UpdateScene();
      RenderActiveContexts();
      TickParticles();
    } else {
      // No render loop ran: the scene under the pages stands still, and
      // the renderer may show the picture it drew of it last.
      render_steps::FreezeScene();
      Vision::RenderScreenMasks();
      Vision::Video.UpdateScreen();
    }
    Sleep(0);
    ActiveScreen = m_pCurrent->GetNext();
  }

  if (g_App.m_bCheatMode && (GetAsyncKeyState(VK_OEM_5) & 0x8000) && cScriptConsole::Run()) ActiveScreen = nullptr;

  if (g_App.m_bShotMode) HandleShotKeys();

  // A closed window ends the run like a quit: the screen is left on the
  // next pass and the normal shutdown follows.
  if (Vision::Video.IsWindowClosed()) ActiveScreen = nullptr;

  return m_pCurrent != nullptr;
}

void cFrameLoop::HandleShotKeys() {
  if (GetAsyncKeyState(VK_F11) != 0) {
    if (!g_bF11Latch) {
      g_bF11Latch = true;
      m_bSequence = !m_bSequence;
      if (m_bSequence) {
        Vision::Timer.ForceFrameRate(12);
        g_App.m_Timer.SetFixedFrameTime(static_cast<double>(1.0f / 12.0f));
        SaveSequenceShot(true);
      } else {
        Vision::Timer.ForceFrameRate(0);
        g_App.m_Timer.SetFixedFrameTime(0.0);
      }
    }
  } else {
    g_bF11Latch = false;
  }

  if (m_bSequence) {
    SaveSequenceShot(false);
  } else if (GetAsyncKeyState(VK_F10) != 0) {
    if (!g_bF10Latch) {
      g_bF10Latch = true;
      SaveScreenShot(nullptr);
    }
  } else {
    g_bF10Latch = false;
  }
}
