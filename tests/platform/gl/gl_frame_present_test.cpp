// The renderer's frame over the 3-D view does no work a picture does not
// need (sampler state set at every bind, one draw per mask, blending over
// opaque texels, a gamma pass that changes nothing, a frame drawn again or
// given to the window while nothing changed) and still shows the same
// picture: the pixels the screenshot path and the window show, and the
// renderer's own call counters.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_steps.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/sdl_events.h"
#include "platform/engine/texture.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_counters.h"
#include "tests/platform/gl/gl_frame_work_test_base.h"

namespace {

using gl_test::BoxModelXml;
using gl_test::GlFrameWorkTest;
using gl_test::kHeight;
using gl_test::kWidth;

// Masks next to each other in draw order sharing a texture and its state
// go into one draw; a mask with another texture between them keeps them
// apart, and the order inside a draw is the masks' order.
TEST_F(GlFrameWorkTest, MasksShareADrawOnlyWithTheirNeighboursOfTheSameTexture) {
  const std::uint8_t white[4] = {255, 255, 255, 255};
  auto first = std::make_unique<VisScreenMask_cl>(white, 1, 1, 4);
  VisTextureObject_cl* shared = first->GetTextureObject();
  auto other = std::make_unique<VisScreenMask_cl>(white, 1, 1, 4);
  auto second = std::make_unique<VisScreenMask_cl>(shared);
  auto third = std::make_unique<VisScreenMask_cl>(shared);
  struct Setup {
    VisScreenMask_cl* mask;
    int order;
    VColorRef color;
    float x;
  };
  // Drawn from the highest order down: first (red), other (green), then
  // second (blue, half) and third (white, half) overlapping in a staircase.
  const Setup setups[] = {{first.get(), 50, {255, 0, 0, 255}, 20},
                          {other.get(), 40, {0, 255, 0, 255}, 60},
                          {second.get(), 30, {0, 0, 255, 128}, 100},
                          {third.get(), 20, {255, 255, 255, 128}, 140}};
  for (const Setup& s : setups) {
    s.mask->SetOrder(s.order);
    s.mask->SetColor(s.color);
    s.mask->SetTransparency(VIS_TRANSP_ALPHA);
    s.mask->SetPos(s.x, s.x);
    s.mask->SetTargetSize(80, 80);
  }
  Draw();
  EXPECT_EQ(gl_counters::LastFrame().maskDraws, 3);
  struct Expect {
    int x;
    Rgb rgb;
  };
  const Expect expects[] = {
      {30, {255, 0, 0}},       // the first alone
      {70, {0, 255, 0}},       // the other over the first
      {110, {0, 128, 128}},    // the second half over the other
      {150, {128, 128, 192}},  // the third half over the second half over nothing
      {190, {128, 128, 128}},  // the third half over nothing
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.x);
    const Rgb got = At(e.x, e.x);
    EXPECT_NEAR(got.r, e.rgb.r, 2);
    EXPECT_NEAR(got.g, e.rgb.g, 2);
    EXPECT_NEAR(got.b, e.rgb.b, 2);
  }

  // One texture sampled by the nearest texel in one mask and filtered in
  // the next: each keeps its own way in the same frame.
  const std::uint8_t redBlue[8] = {255, 0, 0, 255, 0, 0, 255, 255};
  auto sharp = std::make_unique<VisScreenMask_cl>(redBlue, 2, 1, 4);
  auto smooth = std::make_unique<VisScreenMask_cl>(sharp->GetTextureObject());
  for (VisScreenMask_cl* m : {first.get(), other.get(), second.get(), third.get()}) m->SetVisible(false);
  sharp->SetFiltering(false);
  smooth->SetFiltering(true);
  sharp->SetPos(0, 0);
  smooth->SetPos(0, 100);
  for (VisScreenMask_cl* m : {sharp.get(), smooth.get()}) {
    m->SetTargetSize(200, 20);
    m->SetTextureRange(0, 0, 2, 1);
  }
  sharp->SetOrder(2);
  smooth->SetOrder(1);
  Draw();
  EXPECT_EQ(gl_counters::LastFrame().maskDraws, 2);
  const Rgb sharpMiddle = At(95, 10), smoothMiddle = At(100, 110);
  EXPECT_EQ(sharpMiddle.r, 255) << "the unfiltered mask blends its texels";
  EXPECT_EQ(sharpMiddle.b, 0);
  EXPECT_NEAR(smoothMiddle.r, 128, 20) << "the filtered mask does not blend its texels";
  EXPECT_NEAR(smoothMiddle.b, 128, 20);
  Draw();
  EXPECT_EQ(gl_counters::LastFrame().texParameters, 0);
}

// The window shows the frame through the gamma ramp; at gamma 1.0 the
// frame reaches the window as it is, without the gamma program.
TEST_F(GlFrameWorkTest, TheWindowShowsTheFrameThroughTheGammaRampAndAsItIsAtOne) {
  const std::uint8_t grey[4] = {100, 100, 100, 255};
  VisScreenMask_cl mask(grey, 1, 1, 4);
  mask.SetPos(0, 0);
  mask.SetTargetSize(kWidth, kHeight);
  struct Case {
    float gamma;
    int shown;  // 255 * (100 / 255) ^ (1 / gamma)
    int passes;
  };
  const Case cases[] = {{1.0f, 100, 0}, {1.2f, 117, 1}, {2.0f, 160, 1}, {1.0f, 100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gamma);
    VVideo::SetGamma(c.gamma, c.gamma, c.gamma);
    // The first frame after the window appears can land in a drawable
    // that the window's sizing then replaces: the second is read.
    Draw();
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().gammaPasses, c.passes);
    EXPECT_EQ(At(kWidth / 2, kHeight / 2).r, 100) << "the screenshot reads the frame before the ramp";
    // What the window shows: its front buffer after the swap.
    std::uint8_t rgb[3] = {0, 0, 0};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], c.shown, 1) << "channel " << k;
  }
}

// An idle frame (the same masks, 2-D lines and printed text over a 3-D view
// that draws nothing, with the same textures) is not drawn again: the frame
// kept from before is shown. Whatever changes one of them, or gives the 3-D
// view something to draw, has the next frame drawn anew, and it shows.
TEST_F(GlFrameWorkTest, AnUnchangedFrameIsShownAsKeptAndAChangedOneIsDrawnAnew) {
  const std::uint8_t grey[4] = {100, 100, 100, 255}, white[4] = {255, 255, 255, 255};
  // The left half covered, the right half the cleared 3-D view.
  VisScreenMask_cl back(grey, 1, 1, 4);
  back.SetPos(0, 0);
  back.SetTargetSize(kWidth / 2, kHeight);
  back.SetOrder(10);
  VisScreenMask_cl spot(white, 1, 1, 4);
  spot.SetPos(40, 40);
  spot.SetTargetSize(20, 20);
  spot.SetOrder(5);
  Draw();
  EXPECT_EQ(gl_counters::LastFrame().framesKept, 0);
  std::vector<std::uint8_t> before = m_Frame;
  Draw();
  EXPECT_EQ(gl_counters::LastFrame().framesKept, 1);
  EXPECT_EQ(gl_counters::LastFrame().maskDraws, 0);
  EXPECT_EQ(gl_counters::LastFrame().draws, 0);
  EXPECT_EQ(Differing(before, m_Frame), 0) << "the kept frame is not the one drawn";

  VisBaseEntity_cl* box = nullptr;
  const std::uint8_t blue[3] = {0, 0, 255};
  struct Case {
    const char* name;
    std::function<void()> change;
    bool everyFrame;  // asked for anew with each frame (lines, printed text)
    bool keptAfter;   // the frame after the changed one is kept again
  };
  const Case cases[] = {
      {"a mask moved by a pixel", [&] { spot.SetPos(41, 40); }, false, true},
      {"a mask's texture uploaded again",
       [&] {
         ASSERT_TRUE(
             Vision::TextureManager.UploadTexture2DSub(spot.GetTextureObject(), 0, 0, 1, 1, V_TEXFORMAT_RGB, blue));
       },
       false, true},
      {"a mask's colour",
       [&] {
         spot.SetColor({128, 128, 128, 255});
       },
       false, true},
      {"a mask's way of blending", [&] { spot.SetTransparency(VIS_TRANSP_ADDITIVE); }, false, true},
      {"a 2-D line", [] { Vision::Game.DrawSingleLine2D(0, 100, kWidth, 100, 0xffffffffu); }, true, true},
      {"a printed line", [] { Vision::Message.Print(150, 150, "8"); }, true, true},
      {"the line and the text gone", [] {}, false, true},
      {"the fog colour the 3-D view is cleared to",
       [] {
         Vision::World.EnableLinearDepthFog(10, 1000, {0, 0, 90, 255});
       },
       false, true},
      {"a model in the 3-D view",
       [&] {
         box = Entity(BoxModelXml(0, 0, 0, 5, 5, 5, -1, ""), {50, 0, 0});
       },
       false, false},
      {"the model gone",
       [&] {
         box->Remove();
         Vision::Game.FreeRemovedEntities();
       },
       false, true},
      {"a mask hidden", [&] { spot.SetVisible(false); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    before = m_Frame;
    c.change();
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().framesKept, 0);
    EXPECT_GT(gl_counters::LastFrame().maskDraws, 0);
    EXPECT_GT(Differing(before, m_Frame), 0) << "the change does not show";
    const std::vector<std::uint8_t> changed = m_Frame;
    if (c.everyFrame) c.change();
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().framesKept, c.keptAfter ? 1 : 0);
    EXPECT_EQ(Differing(changed, m_Frame), 0);
  }
  Vision::World.DisableDepthFog();
}

// A scene standing still under the pages (the frame loop ran no render
// loop) is drawn once into a picture of its own: the frames after it lay
// their pages over that picture, so a page that changes shows over the
// scene as it was while a scene that changed behind it does not, and an
// unchanged page over it is the kept frame. The next frame in play draws
// the scene as it is.
TEST_F(GlFrameWorkTest, AStillSceneIsDrawnOnceAndThePagesAreLaidOverItsPicture) {
  const std::uint8_t grey[4] = {100, 100, 100, 255};
  VisBaseEntity_cl* box = Entity(BoxModelXml(0, 0, 0, 5, 5, 5, -1, ""), {50, 0, 0});
  VisScreenMask_cl page(grey, 1, 1, 4);
  page.SetPos(0, 0);
  page.SetTargetSize(kWidth / 4, kHeight / 4);
  auto still = [this] {
    render_steps::FreezeScene();
    Draw();
  };
  Draw();
  const std::vector<std::uint8_t> playing = m_Frame;

  still();
  const gl_counters::Frame first = gl_counters::LastFrame();
  EXPECT_GT(first.draws, first.maskDraws) << "the first still frame draws the scene";
  EXPECT_EQ(Differing(playing, m_Frame), 0);

  box->SetPosition({50, 20, 10});
  still();
  EXPECT_EQ(gl_counters::LastFrame().framesKept, 1);
  EXPECT_EQ(Differing(playing, m_Frame), 0);

  struct Case {
    const char* name;
    float x;
    bool samePicture;  // as the frame in play
  };
  const Case cases[] = {{"the page moved", 100, false}, {"the page back", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.SetPos(c.x, 0);
    still();
    const gl_counters::Frame frame = gl_counters::LastFrame();
    EXPECT_EQ(frame.framesKept, 0);
    EXPECT_GT(frame.maskDraws, 0);
    EXPECT_EQ(frame.draws, frame.maskDraws) << "the still scene is drawn again";
    EXPECT_EQ(Differing(playing, m_Frame) == 0, c.samePicture);
  }

  Draw();
  EXPECT_GT(gl_counters::LastFrame().draws, gl_counters::LastFrame().maskDraws);
  EXPECT_GT(Differing(playing, m_Frame), 0) << "the moved model does not show in play";
  const std::vector<std::uint8_t> moved = m_Frame;
  still();
  EXPECT_EQ(Differing(moved, m_Frame), 0) << "a new still picture is not the scene as it is";
}

// The window is left alone while it still shows the kept frame; it is
// given the frame again when something happened to it (uncovered, shown,
// resized), when the gamma ramp changed, and when the frame changed.
TEST_F(GlFrameWorkTest, TheWindowIsLeftAloneOnlyWhileItShowsTheKeptFrame) {
  const std::uint8_t grey[4] = {100, 100, 100, 255};
  VisScreenMask_cl mask(grey, 1, 1, 4);
  mask.SetPos(0, 0);
  mask.SetTargetSize(kWidth, kHeight);
  // What the window shows: its back buffer just after a swap.
  auto shown = [] {
    std::uint8_t rgb[3] = {0, 0, 0};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    return static_cast<int>(rgb[0]);
  };
  // Until the window has settled (shown, sized) it is given every frame.
  int skipped = 0;
  for (int i = 0; i < 30 && !skipped; ++i) {
    Draw();
    skipped = static_cast<int>(gl_counters::LastFrame().presentsSkipped);
  }
  ASSERT_EQ(skipped, 1) << "an idle frame is always given to the window";

  auto windowEvent = [](Uint8 what) {
    return [what] {
      SDL_Event event{};
      event.type = SDL_WINDOWEVENT;
      event.window.event = what;
      sdl_events::Dispatch(event);
    };
  };
  struct Case {
    const char* name;
    std::function<void()> change;
    bool shownAgain;
    int red;  // what the window then shows
  };
  const Case cases[] = {
      {"nothing", [] {}, false, 100},
      {"the window uncovered", windowEvent(SDL_WINDOWEVENT_EXPOSED), true, 100},
      {"the window shown", windowEvent(SDL_WINDOWEVENT_SHOWN), true, 100},
      {"the window resized", windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED), true, 100},
      {"the window lost the focus", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), false, 100},
      {"the gamma ramp", [] { VVideo::SetGamma(2.0f, 2.0f, 2.0f); }, true, 160},
      {"the gamma ramp back", [] { VVideo::SetGamma(1.0f, 1.0f, 1.0f); }, true, 100},
      {"the frame",
       [&] {
         mask.SetColor({128, 128, 128, 255});
       },
       true, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().presentsSkipped, c.shownAgain ? 0 : 1);
    if (c.shownAgain) {
      EXPECT_NEAR(shown(), c.red, 1);
    }
    // Given twice (both of the window's buffers), then left alone.
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().presentsSkipped, c.shownAgain ? 0 : 1);
    Draw();
    EXPECT_EQ(gl_counters::LastFrame().presentsSkipped, 1);
  }
}

// A mask blended by its alpha whose colour alpha is 1 and whose texture
// range (with a texel more on each side for filtering, and the whole
// texture where it repeats) holds only opaque texels is drawn without
// blending: the picture is the same, the frame behind it is not read.
TEST_F(GlFrameWorkTest, OpaqueTexelsUnderAlphaBlendingAreDrawnWithoutIt) {
  // 8 x 8 green texels, the bottom right one clear.
  std::vector<std::uint8_t> texels;
  for (int i = 0; i < 64; ++i) texels.insert(texels.end(), {0, 200, 0, static_cast<std::uint8_t>(i == 63 ? 0 : 255)});
  VisScreenMask_cl mask(texels.data(), 8, 8, 4);
  mask.SetTransparency(VIS_TRANSP_ALPHA);
  mask.SetPos(40, 40);
  mask.SetTargetSize(64, 64);
  struct Case {
    const char* name;
    float x1, y1, x2, y2;
    bool wrapU, wrapV;
    std::uint8_t alpha;
    bool unblended;
  };
  const Case cases[] = {
      {"opaque texels", 0, 0, 4, 4, false, false, 255, true},
      {"the clear texel in the range", 4, 4, 8, 8, false, false, 255, false},
      {"the clear texel beside the range", 0, 0, 6, 6, false, false, 255, false},
      {"a colour alpha below 1", 0, 0, 4, 4, false, false, 254, false},
      {"clamped past the edge onto opaque edge texels", 0, 0, 4, 16, false, false, 255, true},
      {"clamped past the edge onto the clear texel", 0, 4, 16, 8, false, false, 255, false},
      {"repeated across, opaque rows", 0, 0, 16, 4, true, false, 255, true},
      {"repeated both ways", 0, 0, 16, 16, true, true, 255, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mask.SetTextureRange(c.x1, c.y1, c.x2, c.y2);
    mask.SetWrapping(c.wrapU, c.wrapV);
    mask.SetColor({255, 255, 255, c.alpha});
    Draw();
    ASSERT_EQ(gl_counters::LastFrame().framesKept, 0);
    EXPECT_EQ(gl_counters::LastFrame().unblendedMaskDraws, c.unblended ? 1 : 0);
    // Over the cleared frame the opaque texels show as they are either way.
    const Rgb inside = At(62, 62);
    EXPECT_EQ(inside.r, 0);
    EXPECT_NEAR(inside.g, c.alpha == 255 ? 200 : 199, 1);
    EXPECT_EQ(inside.b, 0);
  }
}

}  // namespace
