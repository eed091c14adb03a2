// Frame cost of the OpenGL renderer against the headless backend for the
// same frames: a 64 x 64 terrain grid in 16 tiles, a water sheet, fog, and
// a dozen bone-animated models under a camera flying over them. Run under
// a display, e.g.
//   xvfb-run -a -s "-screen 0 1024x768x24" env LIBGL_ALWAYS_SOFTWARE=1 ./bench_gl_frame
// Counters: gl_ms and headless_ms per frame, and their ratio.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/context.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/model.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/video.h"
#include "platform/engine/video_renderer.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_renderer.h"

namespace {

// Draws the same animated scene for 60 frames on the headless backend and then on SDL with the
// OpenGL renderer, and reports the mean frame time of each. RunFrames brings the video up, builds
// a Scene, steps it and takes it all down again for each backend. Scene works through the global
// Vision objects, so RunFrames builds it after the mode is set and ends it before DeInit.
constexpr int kFrames = 60;
constexpr int kGrid = 64;
constexpr int kTile = 16;
constexpr float kStep = 200.0f;

// A body box with a two-blade rotor on its own bone.
std::string HelicopterXml() {
  std::string v, t, b;
  auto box = [&](float cx, float cy, float cz, float hx, float hy, float hz, int bone) {
    // Each bone entry is three characters long, "-1 " or " 1 ", so the length of b counts the
    // vertices so far: the second box starts at 24 / 3 = 8. An entry of another width would break
    // this.
    const int base = static_cast<int>(b.size() / 3);
    for (int i = 0; i < 8; ++i) {
      // The bits of i pick the corner: 5 is +x, -y, +z.
      v += std::to_string(cx + ((i & 1) ? hx : -hx)) + " " + std::to_string(cy + ((i & 2) ? hy : -hy)) + " " +
           std::to_string(cz + ((i & 4) ? hz : -hz)) + " ";
      b += bone < 0 ? "-1 " : " 1 ";
    }
    static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    // Each face becomes two triangles that share the diagonal from its first to its third corner.
    for (const auto& f : kFaces)
      for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]}) t += std::to_string(base + k) + " ";
  };
  box(0, 0, 0, 200, 100, 100, -1);
  box(-400, 0, 50, 250, 20, 20, -1);
  // The two crossed blades are centred on the rotor bone's own position, z 130, so turning bone 1
  // turns them about their middle.
  box(0, 0, 130, 700, 18, 3, 1);
  box(0, 0, 130, 18, 700, 3, 1);
  return R"(<model version="1"><surface name="skin" texture=""/><bone name="root"/>)"
         R"(<bone name="rotor" parent="root" pos="0 0 130"/><vertices>)" +
         v + "</vertices><triangles>" + t + "</triangles><vertexbones>" + b + "</vertexbones></model>";
}

// Holds the buffers, objects, camera and context; the helicopters are created by Vision::Game and
// only pointed to here. The context's address is handed to Vision::Contexts, so a Scene must stay
// where it was built.
struct Scene {
  std::vector<VSmartPtr<VisMeshBuffer_cl>> buffers;
  std::vector<VSmartPtr<VisMeshBufferObject_cl>> objects;
  std::vector<VisBaseEntity_cl*> helicopters;
  VisContextCamera_cl camera;
  VisRenderContext_cl context{"bench"};

  Scene() {
    for (int ty = 0; ty < kGrid / kTile; ++ty)
      for (int tx = 0; tx < kGrid / kTile; ++tx) {
        // One more vertex than cells each way, so neighbouring tiles repeat their shared edge and
        // meet without a gap: i = 16 in tile 0 and i = 0 in tile 1 are both x = 3200.
        const int side = kTile + 1;
        VSmartPtr<VisMeshBuffer_cl> mb(new VisMeshBuffer_cl(VisMBSimpleVertex_t::VertexDescriptor, side * side,
                                                            MB_PRIMTYPE_INDEXED_TRILIST, kTile * kTile * 6));
        auto* v = static_cast<VisMBSimpleVertex_t*>(mb->LockVertices());
        for (int j = 0; j < side; ++j)
          for (int i = 0; i < side; ++i) {
            const float x = (tx * kTile + i) * kStep, y = (ty * kTile + j) * kStep;
            VisMBSimpleVertex_t& p = v[j * side + i];
            p.pos[0] = x;
            p.pos[1] = y;
            p.pos[2] = 300.0f * std::sin(x * 0.0007f) * std::cos(y * 0.0009f);
            p.color[0] = static_cast<std::uint8_t>(70 + (i * 7) % 40);
            p.color[1] = static_cast<std::uint8_t>(110 + (j * 5) % 50);
            p.color[2] = 50;
            p.color[3] = 255;
            p.texcoord[0] = static_cast<float>(i) / kTile;
            p.texcoord[1] = static_cast<float>(j) / kTile;
          }
        mb->UnLockVertices();
        std::uint16_t* idx = mb->LockIndices();
        for (int j = 0; j < kTile; ++j)
          for (int i = 0; i < kTile; ++i) {
            // Indices count within the tile, so the highest is 17 * 17 - 1 = 288 and fits 16 bits.
            const auto a = static_cast<std::uint16_t>(j * side + i), b = static_cast<std::uint16_t>(a + 1),
                       c = static_cast<std::uint16_t>(a + side), d = static_cast<std::uint16_t>(c + 1);
            for (std::uint16_t k : {a, b, d, a, d, c}) *idx++ = k;
          }
        mb->UnLockIndices();
        objects.emplace_back(new VisMeshBufferObject_cl(mb.Get()));
        buffers.push_back(mb);
      }
    // Water over the whole grid.
    VSmartPtr<VisMeshBuffer_cl> water(
        new VisMeshBuffer_cl(VisMBSimpleVertex_t::VertexDescriptor, 4, MB_PRIMTYPE_INDEXED_TRILIST, 6));
    auto* w = static_cast<VisMBSimpleVertex_t*>(water->LockVertices());
    const float extent = kGrid * kStep;
    const float corners[4][2] = {{0, 0}, {extent, 0}, {extent, extent}, {0, extent}};
    for (int i = 0; i < 4; ++i) {
      w[i].pos[0] = corners[i][0];
      w[i].pos[1] = corners[i][1];
      // The ground stays between -300 and 300, so the sheet shows only over its hollows.
      w[i].pos[2] = -50.0f;
      w[i].color[0] = 30;
      w[i].color[1] = 70;
      w[i].color[2] = 140;
      w[i].color[3] = 150;
    }
    water->UnLockVertices();
    std::uint16_t* wi = water->LockIndices();
    for (std::uint16_t k : {0, 1, 2, 0, 2, 3}) *wi++ = k;
    water->UnLockIndices();
    water->SetTransparency(VIS_MB_TRANSP_ALPHA);
    objects.emplace_back(new VisMeshBufferObject_cl(water.Get()));
    buffers.push_back(water);

    std::string error;
    VisModelInterface_cl* model = Vision::ModelManager.ParseModel("bench", HelicopterXml().c_str(), &error);
    // Four to a row, three rows: i = 5 stands at x 2700, y 2900. If the model did not parse, the
    // scene goes on without helicopters.
    for (int i = 0; i < 12 && model; ++i) {
      VisBaseEntity_cl* e = Vision::Game.CreateEntity(
          "VisBaseEntity_cl", VisVector_cl(2000.0f + 700.0f * (i % 4), 2000.0f + 900.0f * (i / 4), 600.0f));
      if (!e) continue;
      e->SetModel(model);
      helicopters.push_back(e);
    }
    context.SetCamera(&camera);
    context.SetClipPlanes(10.0f, 20000.0f);
    Vision::Contexts.SetContext(0, &context);
    Vision::World.EnableLinearDepthFog(3000, 12000, VColorRef(150, 170, 190));
  }
  ~Scene() {
    for (VisBaseEntity_cl* e : helicopters) e->Remove();
    Vision::Game.FreeRemovedEntities();
    // Contexts was given the address of a member that is destroyed right after this body, so it
    // has to let go of it here.
    Vision::Contexts.Clear();
    Vision::World.DisableDepthFog();
  }

  // The frame of a flight step: the camera circles over the grid and the
  // rotors turn.
  void Step(int frame) {
    // 60 frames turn the camera 1.2 radians, about a fifth of the circle round the grid's middle,
    // 64 * 200 / 2 = 6400.
    const float a = frame * 0.02f;
    const VisVector_cl from(6400.0f + 4000.0f * std::cos(a), 6400.0f + 4000.0f * std::sin(a), 1800.0f);
    camera.SetPosition(from);
    camera.GetRotationRef() = VisMath_cl::MatrixLookAt(from, VisVector_cl(6400, 6400, 0));
    for (VisBaseEntity_cl* e : helicopters) e->SetJointRotation(1, VisVector_cl(frame * 25.0f, 0, 0));
    Vision::Video.UpdateScreen();
  }
};

// Milliseconds per frame of kFrames frames on a backend.
double RunFrames(std::unique_ptr<VideoBackend> backend, bool withRenderer) {
  if (withRenderer)
    gl_renderer::Install();
  else
    video_renderer::SetFactory(nullptr);
  Vision::Video.SetBackend(std::move(backend));
  if (!Vision::Video.Init("", "bench", nullptr)) return -1;
  VVideoConfig config(800, 600);
  config.m_bFullScreen = false;
  config.m_bWaitVRetrace = false;
  if (!Vision::Video.SetMode(config)) return -1;
  double ms = -1;
  {
    // The inner scope ends the scene while the video is still up, and the clock is read before
    // that, so teardown is not counted.
    Scene scene;
    scene.Step(0);  // copies made, programs warm
    const auto start = std::chrono::steady_clock::now();
    for (int f = 1; f <= kFrames; ++f) scene.Step(f);
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kFrames;
  }
  Vision::Video.DeInit();
  Vision::Video.SetBackend(nullptr);
  video_renderer::SetFactory(nullptr);
  return ms;
}

void BM_GlFrameAgainstHeadless(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  double gl = 0, headless = 0;
  for (auto _ : state) {
    headless = RunFrames(CreateNullVideoBackend(-1), false);
    gl = RunFrames(CreateSdlVideoBackend(-1), true);
    // Leaving by break rather than return lets the SDL_QuitSubSystem below match the init above.
    if (gl < 0 || headless < 0) {
      state.SkipWithError("the video mode could not be set");
      break;
    }
  }
  state.counters["gl_ms"] = gl;
  state.counters["headless_ms"] = headless;
  state.counters["ratio"] = headless > 0 ? gl / headless : 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
// The single iteration already averages 60 frames per backend. The benchmark's own time also holds
// the setup and both backends, so the counters are the figures to read.
BENCHMARK(BM_GlFrameAgainstHeadless)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
