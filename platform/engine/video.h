#pragma once
// The engine's video object: the main window, the video mode and the frame
// presentation. Two backends: "null" (headless, a frame budget from
// VELMORA_FRAMES) and "sdl" (a real window). VELMORA_VIDEO=null|sdl forces
// one; otherwise SDL is used when a display is there.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// One full-screen mode an adapter offers.
struct VVideoMode {
  int32_t m_iXRes = 0;
  int32_t m_iYRes = 0;
  int32_t m_iBpp = 0;
  int32_t m_iRefreshRate = 0;
};

// What a pixel format of an adapter can do: bytes 1 to 4 mark it usable
// (colour, depth, stencil, full screen), m_iSamples at byte 12 is its
// multisample count.
struct VPixelFormatDesc {
  uint8_t m_iKind = 0;
  uint8_t m_bColor = 0;
  uint8_t m_bDepth = 0;
  uint8_t m_bStencil = 0;
  uint8_t m_bFullscreen = 0;
  uint8_t m_Reserved[7] = {};
  int32_t m_iSamples = 0;
};
static_assert(sizeof(VPixelFormatDesc) == 16);

// An adapter as the queries report it.
struct VAdapterInfo {
  std::string m_Name;
  std::vector<int32_t> m_Samples;  // one pixel format per count
  std::vector<VVideoMode> m_Modes; // every depth
};

// Device-wide settings, the adapters and their modes, and the last error
// text.
class VVideo {
 public:
  // The display adapters: the SDL displays while SDL's video runs, else one
  // adapter with the common modes from 640 x 480 to 1920 x 1200.
  static int GetAdapterCount();
  static const char* GetAdapterDesc(int adapter);
  static int GetAdapterPixelFormatCount(int adapter);
  // Writes up to the count of format numbers; the number written.
  static int EnumPixelFormats(int adapter, int* formats);
  static bool GetPixelFormatDesc(int adapter, int format, VPixelFormatDesc* desc);
  static int GetAdapterModeCount(int adapter, int bitsPerPixel);
  // Writes the adapter's modes at that depth; the number written.
  static int EnumAdapterModes(int adapter, int bitsPerPixel, VVideoMode* modes);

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
