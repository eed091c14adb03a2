#pragma once
// The time of day: one number, the day fraction (0 midnight, 0.5 noon),
// turned into the sun's direction, the light and sky colours, the strength
// of the three sky layers, the sun glare, and the constants and colour
// lookup texture the time-of-day shaders read. It owns the mission's sky
// and glare between Init and DeInit.
#include <cstdint>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/math.h"

class VisSky_cl;
class VisVolumetricGlare_cl;
class VisScreenMask_cl;
class VisShaderPass_cl;

class cTimeOfDay {
 public:
  cTimeOfDay() = default;
  cTimeOfDay(const cTimeOfDay&) = delete;
  cTimeOfDay& operator=(const cTimeOfDay&) = delete;
  ~cTimeOfDay();

  // Once at start-up: the shader library, the per-frame callback
  // "TimeOfDayShaderUpdate" and the texture function "CreateTimeOfDayLookup".
  static void RegisterShaders();

  // When a mission starts: the lookup mask, the sky and the glare.
  void Init();
  // When it ends: the lookup table, the mask, the sky and the glare go.
  void DeInit();
  // Day fraction := the value clamped to 0..1.
  void SetDayTime(float fraction);
  static float GetDayTime();
  // Advances the day by the frame time and the speed, then refreshes glare,
  // sky and mask. Does nothing outside Init..DeInit.
  void Update();

  static void GetSunDirection(float fraction, VisVector_cl& out);
  static const VisVector_cl& GetCurrentSunDirection();
  // The colour at a blend (0: first colour, 1: second) and day fraction,
  // with the two sky layers' strengths.
  static void GetColors(float blend, float fraction, VColorRef& colour, float& layer1, float& layer2);
  static int GetGlareContrast(float fraction);

  VisSky_cl* GetSky() const { return m_pSky; }
  VisVolumetricGlare_cl* GetGlare() const { return m_pGlare; }
  VisScreenMask_cl* GetLookupMask() const { return m_pLookupMask; }
  float GetSpeed() const { return m_fSpeed; }
  // The day's own advance per second of frame time, kept within 0..0.5.
  void SetSpeed(float speed);

  // The colour lookup table: width x height RGBA, rows by day fraction,
  // columns by blend. Empty until first built.
  static int GetLookupWidth();
  static int GetLookupHeight();
  static const std::vector<uint8_t>& GetLookupTable();
  // How many times the table was built since start (rebuilds only when due).
  static int GetLookupBuildCount();

  // The texture function and the per-frame callback (public for tests).
  static void* CreateLookupTexture(int bitsPerPixel, int width, int height, int& format, void* userData);
  static void ShaderUpdate(VisShaderPass_cl* pass);

 private:
  static void BuildLookupTable(int width, int height);
  static void FreeLookupTable();
  void CreateLookupMask();
  void CreateSky();

  VisSky_cl* m_pSky = nullptr;
  VisVolumetricGlare_cl* m_pGlare = nullptr;
  VisScreenMask_cl* m_pLookupMask = nullptr;
  int m_iMaskX = 0, m_iMaskY = 0;
  float m_fSpeed = 0.0f;
};
