/*
 * Runs a day clock and derives from it the sun direction, glare colour, sky layer strengths and a
 * colour lookup table. After Init, each Update advances the day fraction, recomputes the direction
 * and interpolates the key table through GetColors, which also fills the lookup table. Day
 * fraction, sun direction and table are file-scope state shared by all instances, so the static
 * shader and texture callbacks read them without an object. Update does nothing before Init has
 * created glare, sky and mask, or after DeInit.
 */
#include "game/world/time_of_day.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/app/paths.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"

namespace {
// One row per two hours from midnight: first colour (r, g, b, a), layer-1
// strength, second colour (r, g, b, a), layer-2 strength.
constexpr float kKeys[12][10] = {
    {15, 0, 25, 255, 0, 40, 0, 25, 0, 1},          {15, 5, 25, 255, 1, 40, 5, 25, 0, 0},
    {15, 10, 25, 255, 1, 40, 10, 25, 20, 0},       {40, 15, 30, 255, 0.1f, 110, 70, 30, 90, 0},
    {50, 30, 50, 255, 0, 180, 140, 110, 170, 0},   {55, 60, 70, 255, 0, 220, 190, 120, 250, 0},
    {60, 70, 80, 255, 0, 255, 255, 255, 255, 0},   {70, 80, 95, 255, 0, 255, 255, 255, 255, 0},
    {30, 40, 50, 255, 0, 255, 255, 200, 220, 0},   {25, 32, 40, 255, 0.7f, 240, 160, 80, 140, 0},
    {20, 20, 25, 255, 1, 120, 20, 25, 30, 0.5f},   {15, 10, 25, 255, 1, 40, 10, 25, 5, 1},
};
// Column offsets into a kKeys row: channels sit at 0 to 3 and 5 to 8, strengths at 4 and 9. They
// must change together with the table's layout.
constexpr int kFirst = 0, kLayer1 = 4, kSecond = 5, kLayer2 = 9;
// Below this sum of red, green and blue the sun glare is switched off.
constexpr int kGlareThreshold = 13;

const float kSunAngleFactor = static_cast<float>(2.0 * M_PI);

float g_dayFraction = 0.0f;
VisVector_cl g_sunDirection(0, 0, 0);
std::vector<uint8_t> g_lookup;
int g_lookupWidth = 0, g_lookupHeight = 0;
int g_lookupBuilds = 0;

// i / (n - 1), 0 for a table of one row or column.
float Step(int i, int n) { return n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f; }

std::string Install(const char* suffix) { return InstallPath(suffix); }
}  // namespace

cTimeOfDay::~cTimeOfDay() { DeInit(); }

void cTimeOfDay::RegisterShaders() {
  Vision::Shaders.LoadShaderFXLibFile2(Install("gfx/shader/TimeOfDay").c_str(), nullptr, 0);
  Vision::Shaders.RegisterShaderCallbackPerFrame("TimeOfDayShaderUpdate", &ShaderUpdate);
  Vision::Shaders.RegisterTextureModifierFunction("CreateTimeOfDayLookup", &CreateLookupTexture, nullptr);
}

void cTimeOfDay::Init() {
  CreateLookupMask();
  CreateSky();
  delete m_pGlare;
  m_pGlare = new VisVolumetricGlare_cl(20, 64, 300, 150, g_sunDirection, VColorRef(255, 255, 255, 255));
}

// Each pointer is nulled after its delete, so a second call, or the destructor after an explicit
// call, does no harm. The lookup table freed here is the one shared by all instances.
void cTimeOfDay::DeInit() {
  FreeLookupTable();
  delete m_pLookupMask;
  m_pLookupMask = nullptr;
  delete m_pSky;
  m_pSky = nullptr;
  delete m_pGlare;
  m_pGlare = nullptr;
}

// An end value of 1.0 is kept as given; GetColors reads it as midnight.
void cTimeOfDay::SetDayTime(float fraction) {
  // NaN would poison every colour; it counts as midnight.
  g_dayFraction = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
}

float cTimeOfDay::GetDayTime() { return g_dayFraction; }

void cTimeOfDay::SetSpeed(float speed) { m_fSpeed = std::clamp(speed, 0.0f, 0.5f); }

void cTimeOfDay::Update() {
  if (!m_pSky || !m_pGlare || !m_pLookupMask) return;
  // The remainder wraps the clock past midnight: 0.98 advanced by 0.05 becomes 0.03. Speed is thus
  // in days per timer unit, and 0 stops the clock.
  g_dayFraction = static_cast<float>(
      std::fmod(static_cast<double>(g_dayFraction + Vision::Timer.GetTimeDifference() * m_fSpeed), 1.0));
  GetSunDirection(g_dayFraction, g_sunDirection);
  VColorRef colour;
  float layer1 = 0, layer2 = 0;
  // Blend 1 selects the second colour of the key rows alone.
  GetColors(1.0f, g_dayFraction, colour, layer1, layer2);
  m_pGlare->SetDirection(g_sunDirection);
  m_pGlare->SetColor(colour);
  if (colour.r + colour.g + colour.b < kGlareThreshold)
    m_pGlare->DeActivate();
  else
    m_pGlare->Activate();
  m_pSky->SetLayerIntensity(1, layer1);
  m_pSky->SetLayerIntensity(2, layer2);
  m_pLookupMask->SetVisible(false);
}

// One turn per day: fraction 0 gives (0, 1, -1.3) and 0.5 gives (0, -1, 1.7) before normalising.
// The z part runs from -1.3 to 1.7, so it is positive for more than half of the day.
void cTimeOfDay::GetSunDirection(float fraction, VisVector_cl& out) {
  const float a = fraction * kSunAngleFactor;
  out = VisVector_cl(std::sin(a), std::cos(a), std::cos(a) * -1.5f + 0.2f);
  out.Normalize();
}

const VisVector_cl& cTimeOfDay::GetCurrentSunDirection() { return g_sunDirection; }

void cTimeOfDay::GetColors(float blend, float fraction, VColorRef& colour, float& layer1, float& layer2) {
  // Cosine easing between a row's two colours: w is 1 at blend 0 (first colour), 0.5 at blend 0.5
  // and 0 at blend 1 (second colour).
  const double w = std::cos(static_cast<double>(blend) * M_PI) * 0.5 + 0.5;
  const double scaled = static_cast<double>(fraction) * 12.0;
  // Picks the two neighbouring rows, wrapping at the end of the day. Fraction 0.3125 scales to
  // 3.75, so rows 3 and 4 mix with weights 0.25 and 0.75; at blend 1 red is 0.25 * 110 + 0.75 *
  // 180 = 162.5, stored as 162. Fraction 1.0 scales to 12 and lands on row 0.
  int i0 = static_cast<int>(std::trunc(scaled)) % 12;
  if (i0 < 0) i0 += 12;
  const int i1 = (i0 + 1) % 12;
  const double t = std::fmod(scaled, 1.0), g0 = 1.0 - t, g1 = t;
  uint8_t channel[4];
  for (int c = 0; c < 4; ++c) {
    double v = ((1 - w) * kKeys[i1][kSecond + c] + w * kKeys[i1][kFirst + c]) * g1 +
               ((1 - w) * kKeys[i0][kSecond + c] + w * kKeys[i0][kFirst + c]) * g0;
    v = std::clamp(v, 0.0, 255.0);
    channel[c] = static_cast<uint8_t>(std::trunc(v));
  }
  colour = VColorRef(channel[0], channel[1], channel[2], channel[3]);
  // The strengths depend on the time alone; blend has no part in them.
  layer1 = static_cast<float>(g1 * kKeys[i1][kLayer1] + g0 * kKeys[i0][kLayer1]);
  layer2 = static_cast<float>(g1 * kKeys[i1][kLayer2] + g0 * kKeys[i0][kLayer2]);
}

// A third of the brightness gap between second and first colour, less 30. At noon that is (765 -
// 210) / 3 - 30 = 155; at midnight 25 / 3 - 30 is negative and becomes 0.
int cTimeOfDay::GetGlareContrast(float fraction) {
  VColorRef hi, lo;
  float l1, l2;
  GetColors(1.0f, fraction, hi, l1, l2);
  GetColors(0.0f, fraction, lo, l1, l2);
  const int diff = (hi.r + hi.g + hi.b) - (lo.r + lo.g + lo.b);
  return std::clamp(diff / 3 - 30, 0, 200);
}

int cTimeOfDay::GetLookupWidth() { return g_lookupWidth; }
int cTimeOfDay::GetLookupHeight() { return g_lookupHeight; }
const std::vector<uint8_t>& cTimeOfDay::GetLookupTable() { return g_lookup; }
int cTimeOfDay::GetLookupBuildCount() { return g_lookupBuilds; }

void cTimeOfDay::FreeLookupTable() {
  g_lookup.clear();
  g_lookup.shrink_to_fit();
  g_lookupWidth = g_lookupHeight = 0;
}

// Columns run over blend and rows over the day fraction, both ends included, so the first and last
// of several rows are both midnight. A size of zero or less leaves the table empty.
void cTimeOfDay::BuildLookupTable(int width, int height) {
  FreeLookupTable();
  if (width <= 0 || height <= 0) return;
  // Always four bytes per pixel; widening before the multiplication keeps the product out of int
  // range limits.
  g_lookup.resize(static_cast<size_t>(width) * height * 4);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      VColorRef c;
      float l1, l2;
      GetColors(Step(i, width), Step(j, height), c, l1, l2);
      uint8_t* p = &g_lookup[(static_cast<size_t>(j) * width + i) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  }
  g_lookupWidth = width;
  g_lookupHeight = height;
  ++g_lookupBuilds;
}

void cTimeOfDay::CreateLookupMask() {
  // A table already built keeps its size; otherwise the smallest one holding both blend ends is
  // made, so the mask has pixels to start from.
  if (g_lookup.empty()) BuildLookupTable(2, 2);
  // A mask of an earlier Init is replaced, not left behind.
  delete m_pLookupMask;
  m_pLookupMask = new VisScreenMask_cl(g_lookup.data(), g_lookupWidth, g_lookupHeight, 4);
  m_pLookupMask->SetVisible(false);
  m_iMaskX = 0;
  // Places the mask's lower edge on the screen's bottom: a 2-pixel table on a 600-line screen
  // starts at 598.
  m_iMaskY = Vision::Video.GetScreenHeight() - g_lookupHeight;
  m_pLookupMask->SetPos(static_cast<float>(m_iMaskX), static_cast<float>(m_iMaskY));
}

void cTimeOfDay::CreateSky() {
  static constexpr const char* kFaces[5] = {"right", "left", "front", "back", "top"};
  static constexpr int kPictures[3] = {1, 3, 4};
  VisSkyLayer_cl* layers[3];
  for (int l = 0; l < 3; ++l) {
    // The strings must outlive the SetCubemapTextures call, which gets pointers into them.
    std::string names[5];
    for (int f = 0; f < 5; ++f)
      names[f] = Install(("gfx/terrain/sky/c" + std::to_string(kPictures[l]) + "_nos3tc_" + kFaces[f] + ".bmp").c_str());
    layers[l] = new VisSkyLayer_cl;
    layers[l]->SetCubemapTextures(names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str(),
                                  names[4].c_str(), nullptr);
    layers[l]->SetLayerSettings(l == 0 ? 0 : 1, 2);
  }
  delete m_pSky;
  m_pSky = new VisSky_cl(nullptr, 4);
  // Update later sets the strengths of layers 1 and 2 by these indices; layer 0 keeps its own.
  for (int l = 0; l < 3; ++l) m_pSky->SetLayer(l, layers[l]);
  m_pSky->Activate();
}

// Texture callback: returns a new pixel buffer from the engine's allocator, or null for an empty
// size or a depth other than 24 or 32 bits.
void* cTimeOfDay::CreateLookupTexture(int bitsPerPixel, int width, int height, int& format, void*) {
  const int bytes = bitsPerPixel / 8;
  if (width <= 0 || height <= 0 || (bytes != 3 && bytes != 4)) return nullptr;
  // A table of the requested size is reused; any other size replaces the shared one.
  if (g_lookup.empty() || g_lookupWidth != width || g_lookupHeight != height) BuildLookupTable(width, height);
  auto* buffer = static_cast<uint8_t*>(VisSystem_cl::Malloc(static_cast<size_t>(width) * height * bytes));
  if (!buffer) return nullptr;
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    // At three bytes per pixel the copy drops the table's alpha.
    for (int c = 0; c < bytes; ++c) buffer[i * bytes + c] = g_lookup[i * 4 + c];
  }
  // Declared as what the buffer holds: with alpha when four bytes a pixel.
  format = bytes == 4 ? V_TEXFORMAT_RGBA8 : V_TEXFORMAT_RGB8;
  return buffer;
}

void cTimeOfDay::ShaderUpdate(VisShaderPass_cl* pass) {
  if (!pass) return;
  const VisVector_cl& s = g_sunDirection;
  const float d = g_dayFraction;
  if (pass->m_bHasProgram) {
    const float* W = Vision::World.GetGLWorldMatrix();
    const float first[4] = {s.x, s.y, s.z, d};
    // The direction turned by the world matrix's upper 3x3 part; its translation is left out
    // because a direction has no position.
    const float second[4] = {s.x * W[0] + s.y * W[4] + s.z * W[8], s.x * W[1] + s.y * W[5] + s.z * W[9],
                             s.x * W[2] + s.y * W[6] + s.z * W[10], d};
    std::copy(first, first + 4, pass->m_Constants[0]);
    std::copy(second, second + 4, pass->m_Constants[1]);
    pass->m_bConstantsChanged = true;
    return;
  }
  if (pass->m_Stages.empty()) return;
  auto& stage = pass->m_Stages[0];
  const float* E = Vision::World.GetInverseEyeMatrix();
  // Works on a copy, so the engine's inverse eye matrix stays intact while its elements are read
  // below.
  std::copy(E, E + 16, stage.m_TextureMatrix);
  stage.m_bUseTextureMatrix = true;
  float* T = stage.m_TextureMatrix;
  // Elements 0, 4 and 8 form the row yielding the first texture coordinate: the sun direction,
  // with x negated and y and z swapped, multiplied into the eye matrix.
  T[0] = -s.x * E[0] + s.z * E[1] + s.y * E[2];
  T[4] = -s.x * E[4] + s.z * E[5] + s.y * E[6];
  T[8] = -s.x * E[8] + s.z * E[9] + s.y * E[10];
  // With this row zeroed, the second coordinate depends only on the day fraction in element 13,
  // the same axis as the lookup table's rows.
  T[1] = T[5] = T[9] = 0.0f;
  T[13] = d;
}
