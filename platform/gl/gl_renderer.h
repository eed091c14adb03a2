#pragma once
// The OpenGL 3.3 core renderer of the SDL window: into a frame of the video
// mode's size it draws the 3-D view of each screen context (gl_scene.h),
// then the live screen masks (and their frame lists) in draw order and the
// frame's 2-D lines, then shows that frame scaled to the window through a
// final gamma pass. Screenshots read the frame itself, as a hardware gamma
// ramp would leave it. A frame whose 2-D lists (masks, lines, printed text)
// and textures are those of the frame before, over a 3-D view that draws
// nothing, is not drawn again: the kept frame is shown, and the window is
// left alone while it still shows it (an idle menu costs next to nothing).
#include <memory>

#include "platform/engine/video_renderer.h"

namespace gl_renderer {
std::unique_ptr<VideoRenderer> Create();
// Makes the SDL window backend draw through this renderer from now on.
void Install();
}  // namespace gl_renderer
