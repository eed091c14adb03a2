#pragma once
// A drawing backend for the SDL window. The window backend lives in the
// engine layer and knows nothing of the drawing API; a renderer library
// registers a factory here, and the window backend then creates its window
// for that renderer, hands it each frame and asks it for the frame's pixels.
// Without a factory (or when the renderer cannot start) the window shows a
// cleared frame.
#include <cstdint>
#include <functional>
#include <memory>

struct SDL_Window;

class VideoRenderer {
 public:
  virtual ~VideoRenderer() = default;
  // Sets what the window must offer before it is created; the window flags
  // to create it with.
  virtual std::uint32_t PrepareWindow() = 0;
  // Starts drawing into the window; false leaves the window undrawn.
  virtual bool Attach(SDL_Window* window) = 0;
  // The frame size in pixels (the video mode) and whether presenting waits
  // for the vertical retrace.
  virtual void SetMode(int width, int height, bool waitRetrace) = 0;
  // Draws the frame and shows it in the window.
  virtual void Present() = 0;
  // The last presented frame: width * height RGB bytes, rows top to bottom,
  // (x, y) from the top left. False outside the frame.
  virtual bool ReadFrame(int x, int y, int width, int height, std::uint8_t* rgb) = 0;
  // Stops drawing; the window is destroyed next.
  virtual void Detach() = 0;
};

namespace video_renderer {
using Factory = std::function<std::unique_ptr<VideoRenderer>()>;
// Set once by the renderer library; none goes back to cleared frames.
void SetFactory(Factory factory);
}  // namespace video_renderer
