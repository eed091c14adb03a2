#pragma once
// The engine's smaller services: renderer settings, the log, the frame-rate
// timer, profiling pages and the resource report. Settings are kept so that
// tests and later renderers read what the game asked for.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/color.h"

struct VisTextureUpload_t;

class VisRenderer_cl {
 public:
  void SetVideoWait(int wait, int interval) {
    m_iVideoWait = wait;
    m_iVideoWaitInterval = interval;
  }
  void SetInternalTextureColorBits(int bits) { m_iTextureColorBits = bits; }
  void SetDelayedBufferSwap(bool delayed) { m_bDelayedBufferSwap = delayed; }
  void SetGlobalAlphaTestThreshold(float threshold) { m_fAlphaTestThreshold = threshold; }
  void SetMaxAnisotropy(float anisotropy) { m_fMaxAnisotropy = anisotropy; }
  void SetFOV(float fovX, float fovY) {
    m_fFovX = fovX;
    m_fFovY = fovY;
  }

  int m_iVideoWait = 0, m_iVideoWaitInterval = 0;
  int m_iTextureColorBits = 32;
  bool m_bDelayedBufferSwap = true;
  float m_fAlphaTestThreshold = 0.5f;
  float m_fMaxAnisotropy = 1.0f;
  float GetGlobalAlphaTestThreshold() const { return m_fAlphaTestThreshold; }
  void SetDefaultLightColor(VColorRef colour) { m_DefaultLightColor = colour; }
  VColorRef GetDefaultLightColor() const { return m_DefaultLightColor; }
  void SetUseDefaultLightColorAsAmbientLight(bool on) { m_bDefaultLightAsAmbient = on; }

  // The scene's one directional light as the game last set it: the
  // direction towards the light (unit length or zero), the colour (0..1 per
  // channel) and the ambient floor (0..1). Recorded as
  // "light-directional <x> <y> <z> color=<r> <g> <b> ambient=<a>" when a
  // value changes; "light-off" when the game drops it. Without one a
  // renderer lights the scene with its own default.
  void SetDirectionalLight(const float direction[3], const float colour[3], float ambient);
  void ClearDirectionalLight();
  bool HasDirectionalLight() const { return m_bDirectionalLight; }
  const float* GetDirectionalLightDirection() const { return m_fLightDirection; }
  const float* GetDirectionalLightColor() const { return m_fLightColor; }
  float GetDirectionalLightAmbient() const { return m_fLightAmbient; }
  void SetClipPlanes(float nearPlane, float farPlane) {
    m_fNearClip = nearPlane;
    m_fFarClip = farPlane;
  }

  // The field of view a view actually gets: the set horizontal angle and,
  // when no vertical one is set (0), the vertical angle of the current
  // screen's aspect.
  void GetFinalFOV(float& fovX, float& fovY) const;
  float GetNearClipPlane() const { return m_fNearClip; }
  float GetFarClipPlane() const { return m_fFarClip; }

  // Render passes (render_loop.cpp), each recorded in the render journal.
  // Depth bias for the polygons that follow: "polygon-offset <factor> <units>".
  void SetPolygonZOffset(float factor, float units);
  // Copies the current frame into the record's texture, the frame's lower
  // left corner at (x, y): "copy-to-texture <name> <x> <y>". False without
  // a texture.
  bool CopyToTexture(const VisTextureUpload_t& target, int x, int y, int z);
  // Which heightfield features the world renders with, kept as given.
  void SetHeightfields(int a, int b, int c, int d) {
    m_iHeightfields[0] = a;
    m_iHeightfields[1] = b;
    m_iHeightfields[2] = c;
    m_iHeightfields[3] = d;
  }

  float m_fPolygonOffset[2] = {0, 0};
  int m_iHeightfields[4] = {0, 0, 0, 0};
  // Scene features the render loops ask about.
  bool m_bShadowsOnWorld = false, m_bEntitiesCastShadows = false, m_bFakeShadows = false;
  bool m_bModelSelfShadowing = false;
  bool m_bCollapsedLightOnWorld = false, m_bCollapsedLightOnModels = false;
  bool m_bVisibility = false, m_bCoronas = false, m_bLensFlares = false;

  float m_fFovX = 90.0f, m_fFovY = 0.0f;
  VColorRef m_DefaultLightColor{255, 255, 255, 255};
  bool m_bDefaultLightAsAmbient = false;
  bool m_bDirectionalLight = false;
  float m_fLightDirection[3] = {0, 0, 1};
  float m_fLightColor[3] = {1, 1, 1};
  float m_fLightAmbient = 0.0f;
  float m_fNearClip = 5.0f, m_fFarClip = 32000.0f;
};

class VResourceManager;

class VisResourceSystem_cl {
 public:
  void SetReportSurvivingResources(bool report) { m_bReportSurviving = report; }
  bool m_bReportSurviving = false;

  // The managers shown in the resource viewer, with a display colour
  // (0xAARRGGBB). Registering one again only updates its colour.
  void RegisterResourceManager(VResourceManager* manager, uint32_t colour);
  void UnregisterResourceManager(VResourceManager* manager);
  bool IsRegistered(const VResourceManager* manager) const;
  int GetRegisteredManagerCount() const { return static_cast<int>(m_Managers.size()); }
  // There is no resource viewer here.
  void UpdateResourceViewer() {}

 private:
  std::vector<std::pair<VResourceManager*, uint32_t>> m_Managers;
};

class VisProfiling_cl {
 public:
  void NextPage() { ++m_iPage; }
  void PreviousPage() { --m_iPage; }
  int GetPage() const { return m_iPage; }
  // Profiling elements are handed out but nothing is measured against them.
  int GetFreeElementID() { return m_iNextElement++; }
  void AddGroup(const char* /*name*/) {}
  void AddElement(int /*id*/, const char* /*name*/, int /*flags*/) {}

 private:
  int m_iPage = 0;
  int m_iNextElement = 1;
};

// The keyboard as the engine sees it. Key codes here are the virtual-key
// codes of the system layer, and the state is the same asynchronous key
// state the input backend feeds, so a replayed or real key counts alike.
class VisKey_cl {
 public:
  bool IsPressed(int key) const;
};

class VisTimer_cl {
 public:
  // 0 returns to measured frame times.
  void ForceFrameRate(int framesPerSecond) { m_iForcedFrameRate = framesPerSecond; }
  int GetForcedFrameRate() const { return m_iForcedFrameRate; }
  // The current frame's duration in seconds, as the frame update measured
  // it (a forced frame rate gives 1 / rate); negative values count as 0.
  void SetTimeDifference(float seconds) { m_fTimeDiff = seconds > 0.0f ? seconds : 0.0f; }
  float GetTimeDifference() const { return m_iForcedFrameRate > 0 ? 1.0f / m_iForcedFrameRate : m_fTimeDiff; }

 private:
  int m_iForcedFrameRate = 0;
  float m_fTimeDiff = 0.0f;
};

// The engine log. Lines go to the log file named by SetOutput (opened on the
// first line, only as a regular file and without waiting) and to the debug
// channel. A log file that cannot be opened or written is said once on
// stderr and the game plays on without it: the log's lines themselves are
// not copied to stderr (only the debug channel's echo, which
// VELMORA_DEBUG_OUTPUT asks for, shows them there). Warnings are printed
// there too when SetOutput's warnings flag is set, and a fatal error always
// is. With the log switched on, SDL's log messages are lines of it.
class VisError_cl {
 public:
  ~VisError_cl();
  void SetOutput(bool toLog, bool toDebugger, bool warnings, bool errors, bool messageBoxOnFatal,
                 bool systemMessages, const char* logPath);
  // True when the line reached the log file: false without a log, or when
  // the log cannot be written, so a caller can say what matters elsewhere.
  bool Log(const char* text);
  void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Logs the text and ends the program through the fatal handler.
  [[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const std::string& GetLogPath() const { return m_LogPath; }
  // There is no report dialog; the warnings are in the log already.
  void ShowReportDialog(int /*mode*/) {}
  void CloseLog();

  // Tests replace the end of a fatal error (it must not return).
  static void SetFatalHandler(std::function<void(const char* text)> handler);

 private:
  bool Write(const char* prefix, const char* text);
  std::string m_LogPath;
  FILE* m_pLog = nullptr;
  bool m_bLogRefused = false;  // the log file could not be written: said once
  bool m_bToLog = false;
  bool m_bWarnings = false;
};
