#pragma once
// The one sun-like light of a mission: direction, colour and ambient kept
// for the whole run, copied into every pass of the four lighting effects by
// two shader callbacks. Entities and placed objects shade their models with
// one of the effects.
#include "platform/engine/shader_effects.h"

class cDirectionalLight {
 public:
  // Registers the per-tick callback "cDirectionalLight" and the per-primitive
  // callback "cDirectionalLightObject"; registering again changes nothing.
  static void RegisterCallbacks();
  // Loads the light's shader library and creates the four effects; resets
  // the values. False when the effects exist already, the library cannot be
  // loaded or any effect cannot be created (then none exists).
  static bool Init(const char* library);
  // Releases the four effects; the values stay.
  static bool DeInit();
  // The setters are false while there are no effects.
  static bool SetColor(unsigned char r, unsigned char g, unsigned char b);
  static bool SetDirection(float x, float y, float z);
  static bool SetAmbient(float ambient);
  // "Directional Lighting" (WO Alpha) (O); none before Init.
  static VisEffect_cl* GetEffect(bool withoutAlpha, bool objectVariant);

  static const float* GetDirection();
  static const float* GetColor();
  static float GetAmbient();

  // The callbacks (the shader system calls them; public for the renderer's
  // tests).
  static void TickCallback(VisShaderPass_cl* pass);
  static int PrimitiveCallback(int primitiveType, int object, VisShaderPass_cl* pass);
};
