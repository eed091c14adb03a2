/*
 * Keeps one directional light in file-level values and feeds it to the lighting effects. Init
 * loads the shader library, resets the values and creates the effects; until then the setters
 * refuse to work. A successful setter stores its value and publishes the whole light to the
 * renderer, while the two callbacks copy the same values into the constants of the shader pass
 * they are given.
 */
#include "game/world/directional_light.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/services.h"
#include "platform/engine/vision.h"

namespace {
// Sent to each lit entity as it is drawn, with the pass's base-texture
// record, so the entity can pick its damage texture.
constexpr int kLightingMessage = 8472;
constexpr const char* kEffectNames[4] = {"Directional Lighting", "Directional Lighting WO Alpha",
                                         "Directional Lighting O", "Directional Lighting WO Alpha O"};

float g_direction[4] = {1, 0, 0, 0};
float g_colour[4] = {1, 1, 1, 1};
float g_ambient = 0.1f;
VSmartPtr<VisEffect_cl> g_effects[4];

// The first effect stands for the whole set: Init creates it first and releases the set when a
// later one fails.
bool HasEffects() { return static_cast<bool>(g_effects[0]); }

// The renderer reads the light from the engine: handed over whenever a
// value changes while the effects exist.
void Publish() { Vision::Renderer.SetDirectionalLight(g_direction, g_colour, g_ambient); }

// Constant 0 holds the direction, 1 the colour and 2 the ambient value repeated in its four
// components. The flag marks the pass's constants as changed.
void WriteConstants(VisShaderPass_cl* pass) {
  for (int i = 0; i < 4; ++i) {
    pass->m_Constants[0][i] = g_direction[i];
    pass->m_Constants[1][i] = g_colour[i];
    pass->m_Constants[2][i] = g_ambient;
  }
  pass->m_bConstantsChanged = true;
}
}  // namespace

void cDirectionalLight::RegisterCallbacks() {
  Vision::Shaders.RegisterShaderCallbackPerTick("cDirectionalLight", &TickCallback);
  Vision::Shaders.RegisterShaderCallbackPerPrimitive("cDirectionalLightObject", &PrimitiveCallback);
}

bool cDirectionalLight::Init(const char* library) {
  if (HasEffects()) return false;
  if (!Vision::Shaders.LoadShaderFXLibFile2(library, nullptr, 0)) return false;
  const float dir[4] = {1, 0, 0, 0}, col[4] = {1, 1, 1, 1};
  std::copy(dir, dir + 4, g_direction);
  std::copy(col, col + 4, g_colour);
  g_ambient = 0.1f;
  for (int i = 0; i < 4; ++i) {
    g_effects[i].Reset(Vision::Shaders.CreateEffect(kEffectNames[i], "", 1, nullptr));
    if (!g_effects[i]) {
      // Releases the effects made so far, so HasEffects is false again and Init can be retried.
      DeInit();
      return false;
    }
  }
  Publish();
  return true;
}

bool cDirectionalLight::DeInit() {
  for (auto& e : g_effects) e.Reset();
  Vision::Renderer.ClearDirectionalLight();
  return true;
}

bool cDirectionalLight::SetColor(unsigned char r, unsigned char g, unsigned char b) {
  if (!HasEffects()) return false;
  g_colour[0] = r / 255.0f;
  g_colour[1] = g / 255.0f;
  g_colour[2] = b / 255.0f;
  g_colour[3] = 1.0f;
  Publish();
  return true;
}

bool cDirectionalLight::SetDirection(float x, float y, float z) {
  if (!HasEffects()) return false;
  const float len = std::sqrt(x * x + y * y + z * z);
  // A zero vector is stored as zeros, since dividing by its length would give NaN. Otherwise (3,
  // 4, 0) becomes (0.6, 0.8, 0).
  if (len != 0.0f) {
    x /= len;
    y /= len;
    z /= len;
  }
  g_direction[0] = x;
  g_direction[1] = y;
  g_direction[2] = z;
  g_direction[3] = 0.0f;
  Publish();
  return true;
}

bool cDirectionalLight::SetAmbient(float ambient) {
  if (!HasEffects()) return false;
  g_ambient = std::clamp(ambient, 0.0f, 1.0f);
  Publish();
  return true;
}

VisEffect_cl* cDirectionalLight::GetEffect(bool withoutAlpha, bool objectVariant) {
  // The index follows the order of kEffectNames: an object variant without alpha is 2 + 1 = 3,
  // "Directional Lighting WO Alpha O".
  return g_effects[(objectVariant ? 2 : 0) + (withoutAlpha ? 1 : 0)].Get();
}

const float* cDirectionalLight::GetDirection() { return g_direction; }
const float* cDirectionalLight::GetColor() { return g_colour; }
float cDirectionalLight::GetAmbient() { return g_ambient; }

void cDirectionalLight::TickCallback(VisShaderPass_cl* pass) {
  if (pass) WriteConstants(pass);
}

// Writes the light first, then tells the entity being drawn. The message carries the address of
// the pass's own texture record, so a change made by the receiver lands in this pass. A number
// that finds no entity sends nothing.
int cDirectionalLight::PrimitiveCallback(int primitiveType, int object, VisShaderPass_cl* pass) {
  if (!pass) return 0;
  WriteConstants(pass);
  if (primitiveType == VIS_PRIMITIVE_ENTITY) {
    if (VisBaseEntity_cl* entity = Vision::Game.GetEntityByNumber(object))
      Vision::Game.SendMsg(entity, kLightingMessage, reinterpret_cast<intptr_t>(&pass->m_BaseTexture), 0);
  }
  return 0;
}
