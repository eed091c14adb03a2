#pragma once
// The engine's video object: the main window, the video mode and the frame
// presentation. Two backends: "null" (headless, a frame budget from
// VELMORA_FRAMES) and "sdl" (a real window). VELMORA_VIDEO=null|sdl forces
// one; otherwise SDL is used when a display is there.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/engine_config.h"
#include "platform/win32/types.h"

class VideoBackend {
 public:
  virtual ~VideoBackend() = default;
  virtual const char* Name() const = 0;
  virtual bool OpenWindow(const char* title) = 0;
  virtual bool SetMode(const VVideoConfig& config) = 0;
  virtual bool Resize(int width, int height) = 0;
  virtual void Present() = 0;
  virtual void PumpMessages() = 0;
  virtual bool CloseRequested() const = 0;
  virtual void CloseWindow() = 0;
  virtual HWND WindowHandle() const = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  // The last presented frame's pixels (see VisVideo_cl::ReadScreen); false
  // when the backend keeps none.
  virtual bool ReadFrame(int /*x*/, int /*y*/, int /*width*/, int /*height*/, std::uint8_t* /*rgb*/) {
    return false;
  }
};

class VisVideo_cl {
 public:
  VisVideo_cl();
  ~VisVideo_cl();

  // Creates the main window and the device. False (with a last error text)
  // when the backend cannot, or when a test asked for a failure.
  bool Init(const char* windowClass, const char* title, void* messageCallback);
  bool SetMode(const VVideoConfig& config);
  // Presents the frame and lets the window handle its events.
  void UpdateScreen();
  // Changes the size of the running mode; false leaves it as it was.
  bool ChangeScreenResolution(int width, int height);
  void DeInit();

  // 0 before a mode is set.
  int GetScreenWidth() const { return m_iWidth; }
  int GetScreenHeight() const { return m_iHeight; }
  bool IsInitialized() const { return m_bInitialized; }
  bool IsModeSet() const { return m_bModeSet; }
  const VVideoConfig& GetCurrentConfig() const { return m_Config; }
  HWND GetWindowHandle() const;
  // True once the window was closed (by its user, or the null backend's
  // frame budget ran out), or SIGINT or SIGTERM arrived (stop_signal.h).
  bool IsWindowClosed() const;
  uint64_t GetFrameCount() const { return m_iFrames; }
  void PumpMessages();
  void SetCursorVisible(bool visible);
  const char* GetBackendName() const;
  // The last presented frame, width * height RGB bytes with rows top to
  // bottom; false when the backend draws no pixels (then the frame is the
  // cleared background) or the rectangle leaves the screen.
  bool ReadScreen(int x, int y, int width, int height, std::uint8_t* rgb);

  // The backend to use from now on (tests); none returns to the choice by
  // environment at the next Init.
  void SetBackend(std::unique_ptr<VideoBackend> backend);

 private:
  std::unique_ptr<VideoBackend> m_pBackend;
  bool m_bInitialized = false;
  bool m_bModeSet = false;
  int m_iWidth = 0;
  int m_iHeight = 0;
  uint64_t m_iFrames = 0;
  VVideoConfig m_Config;
};

// Device-wide settings and the last error text.
class VVideo {
 public:
  static const char* GetLastError();
  static void SetLastError(const char* text);
  static void SaveGamma();
  static void SetGamma(float red, float green, float blue);
  static void RestoreGamma();
  // What the gamma ramp currently is (1.0 unchanged) and whether a saved
  // ramp is waiting to be restored.
  static float GetGamma(int channel);
  static bool HasSavedGamma();
};

std::unique_ptr<VideoBackend> CreateNullVideoBackend(long frameBudget);
std::unique_ptr<VideoBackend> CreateSdlVideoBackend(long frameBudget);
