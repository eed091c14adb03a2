#pragma once
// Shader effects as the headless renderer keeps them: effect libraries and
// effects are names with parameter texts (a renderer maps them to its
// programs), shader instances are pass records that callbacks fill in, and
// callbacks are registered by name. VisShaders_cl (render_calls.h) holds
// the calls; shader_effects_testing.h makes effect creation fail on demand.
// Journal entries: "fxlib-load <name>", "fx-create <name> <params>",
// "fx-delete-all", "fx-exclusion <tags>".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/resource_manager.h"

class VisRenderContext_cl;

// A loaded effect library: its file name.
class VisShaderFXLib_cl {
 public:
  explicit VisShaderFXLib_cl(std::string name) : m_Name(std::move(name)) {}
  const char* GetName() const { return m_Name.c_str(); }

 private:
  std::string m_Name;
};

// A created effect: technique name and parameter text. Holders keep
// references; the shader system keeps one until DeleteAllEffects.
class VisEffect_cl : public VRefCounter {
 public:
  VisEffect_cl(std::string name, std::string params, int flags);
  ~VisEffect_cl() override;
  const char* GetName() const { return m_Name.c_str(); }
  const char* GetParameterString() const { return m_Params.c_str(); }
  int GetFlags() const { return m_iFlags; }
  // The per-primitive callback its technique names in its library ("" for
  // none): the renderer runs it for each object it draws with the effect.
  const char* GetPrimitiveCallback() const { return m_PrimitiveCallback.c_str(); }
  void SetPrimitiveCallback(std::string name) { m_PrimitiveCallback = std::move(name); }
  // Effects alive now.
  static int GetLiveCount();
  // Whether the pointer is an effect alive now.
  static bool IsLive(const VisEffect_cl* effect);

 private:
  std::string m_Name, m_Params;
  int m_iFlags;
  std::string m_PrimitiveCallback;
};

// One texture stage of a pass.
struct VisShaderTextureStage_t {
  int m_iKind = 0;
  int m_iCoordinateSource = 0;
  float m_TextureMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool m_bUseTextureMatrix = false;
  float m_PlaneS[4] = {}, m_PlaneT[4] = {}, m_PlaneR[4] = {}, m_PlaneQ[4] = {};
};

// The base texture choice a lit entity may make for the pass it is drawn
// with (the lighting message hands over its address).
struct VisShaderPassTexture_t {
  unsigned char m_iTextureType = 0;
  class VisTextureObject_cl* m_pTexture = nullptr;
};

// A shader pass the renderer draws with; callbacks write its constants.
class VisShaderPass_cl : public VRefCounter {
 public:
  static constexpr int kConstants = 16;
  std::string m_Technique;
  std::string m_Params;
  float m_fAlphaTestThreshold = 0.5f;
  // Four floats per constant register.
  float m_Constants[kConstants][4] = {};
  bool m_bHasProgram = false;
  // Set when a callback wrote constants since the renderer last read them.
  bool m_bConstantsChanged = false;
  std::vector<VisShaderTextureStage_t> m_Stages;
  float m_fMarker = 0.0f;
  VisShaderPassTexture_t m_BaseTexture;
};

// What a single-technique shader instance is made from.
struct VSingleShader {
  std::string m_Technique;
  float m_fAlphaTestThreshold = 0.5f;
  int m_iStages = 0;
  bool m_bHasProgram = false;
};

using VisShaderCallbackPerTick_t = void (*)(VisShaderPass_cl* pass);
using VisShaderCallbackPerFrame_t = void (*)(VisShaderPass_cl* pass);
// What kind of object is drawn (VIS_PRIMITIVE_*) and which: for an entity,
// its number in Vision::Game's entity table. Returns 0.
constexpr int VIS_PRIMITIVE_WORLD = 0;
constexpr int VIS_PRIMITIVE_ENTITY = 1;
using VisShaderCallbackPerPrimitive_t = int (*)(int primitiveType, int object, VisShaderPass_cl* pass);
using VisShaderCallbackPerRenderScene_t = void (*)(VisShaderPass_cl* pass, VisRenderContext_cl* context);

enum class VisShaderCallbackKind { PerTick, PerPrimitive, PerFrame, PerRenderScene };
