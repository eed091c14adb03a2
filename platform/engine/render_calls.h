#pragma once
// Calls that only change what is drawn: effects assigned to entities and
// 3-D texts. The headless renderer records each in the render journal (one
// line per call, the format given beside each function) and keeps the
// assignments so tests can look at them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/shader_effects.h"

class VisBaseEntity_cl;
class VisTextureObject_cl;
class VisScreenMask_cl;

// A function that makes a texture's pixels on demand: it gets the bits per
// pixel (24 or 32), width and height, returns a buffer of width x height x
// bits / 8 bytes from VisSystem_cl::Malloc (the engine frees it) and sets
// format to what the buffer holds (V_TEXFORMAT_RGB8 or V_TEXFORMAT_RGBA8).
// None: no texture.
using VisTextureModifierFunction_t = void* (*)(int bitsPerPixel, int width, int height, int& format, void* userData);

class VisShaders_cl {
 public:
  struct Assignment {
    std::string surface;  // empty: the whole model
    const VisEffect_cl* effect = nullptr;
  };
  // "fx-assign entity=<number> surface=<name or *> effect=<pointer or 0>".
  // Replaces an earlier effect on the same surface. 1 on success, 0 without
  // an entity or an effect.
  int AssignFXToEntity(VisBaseEntity_cl* entity, const char* surface, VisEffect_cl* effect);
  // "fx-remove entity=<number> surface=<name or *>"; no surface removes
  // every assignment of the entity. 1 when something was removed.
  int RemoveFXFromEntity(VisBaseEntity_cl* entity, const char* surface, int flags = 0);
  // The entity's assignments, by entity number.
  std::vector<Assignment> GetAssignedEffects(const VisBaseEntity_cl* entity) const;
  void ClearAssignments() { m_Assigned.clear(); }
  // Drops the assignments of an entity that is freed.
  void ForgetEntity(int entityNumber) { m_Assigned.erase(entityNumber); }

  // Effect libraries and effects (shader_effects.cpp). Loading a library
  // again returns the one loaded; folder is where a relative name lies.
  VisShaderFXLib_cl* LoadShaderFXLibFile(const char* file, int flags = 0);
  VisShaderFXLib_cl* LoadShaderFXLibFile2(const char* file, const char* folder, int flags = 0);
  int GetLoadedLibraryCount() const;
  // A new effect of a technique name; none for an empty name or when a
  // test made creation fail. The shader system keeps a reference.
  VisEffect_cl* CreateEffect(const char* name, const char* params = nullptr, int flags = 0,
                             VisShaderFXLib_cl* library = nullptr);
  // Drops the shader system's references and the libraries; effects still
  // held elsewhere live on.
  void DeleteAllEffects();
  int GetEffectCount() const;
  // Tags that exclude techniques when effects are created; none clears.
  void SetShaderExclusionTagString(const char* tags);
  const char* GetShaderExclusionTagString() const;
  // A texture for a shader, loaded through the texture manager.
  VisTextureObject_cl* LoadShaderTexture(const char* name, int a = 1, int b = 0, int c = 1, int d = 0, int e = 0);
  // A pass record for the shader; the caller holds the reference.
  VisShaderPass_cl* CreateShaderInstance(const VSingleShader& shader, const char* params = nullptr, int a = 0,
                                         int b = 0);

  // Draws the mask with a technique and its parameter text:
  // "fx-mask <technique> <params>". 0 without a mask or technique.
  int AssignFXToScreenMask(const char* technique, const char* params, VisScreenMask_cl* mask,
                           VisShaderFXLib_cl* library = nullptr);
  // Texture functions under a name, one per name like the callbacks.
  bool RegisterTextureModifierFunction(const char* name, VisTextureModifierFunction_t function, void* userData);
  VisTextureModifierFunction_t FindTextureModifierFunction(const char* name, void** userData = nullptr) const;

  // Callbacks under a name; registering a name again replaces the function
  // (one entry per name). False for an empty name or no function.
  bool RegisterShaderCallbackPerTick(const char* name, VisShaderCallbackPerTick_t callback);
  bool RegisterShaderCallbackPerPrimitive(const char* name, VisShaderCallbackPerPrimitive_t callback);
  bool RegisterShaderCallbackPerFrame(const char* name, VisShaderCallbackPerFrame_t callback);
  bool RegisterShaderCallbackPerRenderScene(const char* name, VisShaderCallbackPerRenderScene_t callback);
  bool UnregisterShaderCallback(VisShaderCallbackKind kind, const char* name);
  int GetShaderCallbackCount(VisShaderCallbackKind kind) const;
  // The registered function of a name, or none.
  VisShaderCallbackPerTick_t FindShaderCallbackPerTick(const char* name) const;
  VisShaderCallbackPerPrimitive_t FindShaderCallbackPerPrimitive(const char* name) const;
  VisShaderCallbackPerFrame_t FindShaderCallbackPerFrame(const char* name) const;
  VisShaderCallbackPerRenderScene_t FindShaderCallbackPerRenderScene(const char* name) const;

 private:
  std::map<int, std::vector<Assignment>> m_Assigned;
};

class VisMessage_cl {
 public:
  // "text3d <x> <y> <z> mode=<mode> <text>".
  void DrawMessage3D(const char* text, const VisVector_cl& position, int mode = 1);
  // A line of text at a screen position for this frame:
  // "print <x> <y> <text>".
  void Print(int x, int y, const char* text);

  // The 3-D texts asked for since the last presented frame, for the
  // renderer. Presenting a frame clears them; past kMaxPendingTexts further
  // texts of a frame are dropped.
  struct Text3D {
    std::string text;
    VisVector_cl position;
    int mode = 1;
  };
  static constexpr size_t kMaxPendingTexts = 4096;
  const std::vector<Text3D>& GetPendingTexts3D() const { return m_Texts; }
  void ClearPendingTexts3D() { m_Texts.clear(); }
  // The screen texts printed since the last presented frame, kept and
  // cleared the same way.
  struct Text2D {
    std::string text;
    int x = 0, y = 0;
  };
  const std::vector<Text2D>& GetPendingTexts2D() const { return m_Texts2D; }
  void ClearPendingTexts2D() { m_Texts2D.clear(); }

 private:
  std::vector<Text3D> m_Texts;
  std::vector<Text2D> m_Texts2D;
};

namespace Vision {
extern VisShaders_cl Shaders;
extern VisMessage_cl Message;
}  // namespace Vision
