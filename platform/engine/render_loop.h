#pragma once
// Render loops and their passes. A loop's OnDoRenderLoop calls the passes
// below in its own order; the headless renderer records each as one line
// of the render journal (the entry is given beside each call) so a test
// reads a frame back as the ordered list of what was drawn, and a real
// renderer draws the same sequence.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/color.h"

class VisBaseEntity_cl;
class VisMeshBufferObject_cl;
class VisScreenMask_cl;
class VisShaderPass_cl;
class VisTextureObject_cl;

// The engine's render loop with its entity and lighting passes.
class VisionRenderLoop_cl : public IVisRenderLoop_cl {
 public:
  // The engine's own loop draws the current context whole:
  // "RenderLoop.Render <context>".
  void OnDoRenderLoop(void* userData) override { IVisRenderLoop_cl::OnDoRenderLoop(userData); }

  // "draw-fake-shadows", "draw-entities-shaders <pass>", "draw-entities-base",
  // "draw-static-shadows", "draw-collapsed-light-world",
  // "draw-collapsed-light-entities", "draw-dynamic-light",
  // "draw-foreground-entities".
  void DrawFakeShadows();
  void DrawEntitiesShaders(int pass);
  void DrawEntitiesBasePass();
  void DrawStaticShadows();
  void DrawCollapsedLightOnWorldGeometry();
  void DrawCollapsedLightOnLightmappedEntities();
  void DrawUncollapsedDynamicLight();
  void DrawForegroundEntities();
};

// Which world primitives a primitive pass draws.
enum class VisPrimitiveGroup { Opaque, TranslucentLit, TranslucentUnlit };
// How it draws them: with their surface shaders, their primitive shaders,
// or the plain base pass.
enum class VisPrimitiveStage { SurfaceShaders, PrimitiveShaders, BasePass };

// Mesh-buffer objects a loop fetched for the frame.
using VisMeshBufferObjectCollection_cl = std::vector<VisMeshBufferObject_cl*>;

class VisScreenMaskCollection_cl {
 public:
  VisScreenMaskCollection_cl(int capacity, int growBy);
  void Clear() { m_Masks.clear(); }
  void AppendEntry(VisScreenMask_cl* mask) {
    if (mask) m_Masks.push_back(mask);
  }
  int GetNumEntries() const { return static_cast<int>(m_Masks.size()); }
  VisScreenMask_cl* GetEntry(int i) const { return m_Masks[static_cast<size_t>(i)]; }

 private:
  std::vector<VisScreenMask_cl*> m_Masks;
};

class VisEntityCollection_cl {
 public:
  VisEntityCollection_cl(int capacity, int growBy);
  void Clear() { m_Entities.clear(); }
  void AppendEntry(VisBaseEntity_cl* entity) {
    if (entity) m_Entities.push_back(entity);
  }
  int GetNumEntries() const { return static_cast<int>(m_Entities.size()); }
  VisBaseEntity_cl* GetEntry(int i) const { return m_Entities[static_cast<size_t>(i)]; }
  VisBaseEntity_cl** GetDataPtr() { return m_Entities.data(); }

 private:
  std::vector<VisBaseEntity_cl*> m_Entities;
};

class VisRenderLoopHelper_cl {
 public:
  // "clear <mode>".
  void ClearScreen(int mode);
  // "sky primitives" with the visible sky primitives, "sky none" without.
  void RenderSky(bool withVisiblePrimitives);
  // The visible mesh-buffer objects in draw order: "mbo-fetch <count>".
  VisMeshBufferObjectCollection_cl GetVisibleMeshBufferObjects();
  // Those of the objects whose order is the hook constant:
  // "meshes 0x<hook> <count drawn>".
  void RenderMeshBufferObjects(const VisMeshBufferObjectCollection_cl& objects, int hook);
  // "prims <opaque|lit|unlit> <surface|primitive|base> <argument>"; the
  // argument is the pass (shaders) or the transparency type (base pass).
  void RenderPrimitives(VisPrimitiveGroup group, VisPrimitiveStage stage, int argument);
  // The visible opaque primitives with one shader pass:
  // "prims-with-shader <technique>".
  void RenderPrimitivesWithShader(const VisShaderPass_cl* pass);
  // One entity with a shader pass: "entity-with-shader <number> <flags> <technique>".
  void RenderEntityWithShaders(VisBaseEntity_cl* entity, int flags, const VisShaderPass_cl* pass);
  // The visible entities: those the last visibility update saw.
  void GetVisibleEntities(VisEntityCollection_cl& out) const;
  // "occlusion-query", "modifiable-lights", "wall-marks", "particles",
  // "portals", "coronas", "lens-flares", "volumetric-glares", "profiling".
  void PerformHardwareOcclusionQuery();
  void RenderModifiableLights();
  void RenderWallMarks();
  void RenderParticleSystems();
  void RenderPortals();
  void RenderCoronas();
  void RenderLensFlares();
  void RenderVolumetricGlares();
  void RenderProfilingInfo();
  // The masks of a collection in draw order: "masks <count> [technique ...]"
  // naming each mask's technique (or "-").
  void RenderScreenMasks(const VisScreenMaskCollection_cl& masks);
  // Every live screen mask (the interface): "masks-all <count drawn>".
  void RenderScreenMasks();
  // Flat drawing in screen pixels from inside a render hook, bracketed by
  // "overlay-begin" and "overlay-end": each quad spans (x0, y0) to (x1, y1)
  // with the texture's range (u0, v0) to (u1, v1) (0 to 1), tinted by the
  // colour, opaque or blended by the transparency type, and lands where the
  // hook stands in the frame (a hook before the opaque geometry puts it
  // behind the scene): "overlay-quad <x0> <y0> <x1> <y1> <transparency>".
  // A quad without a texture draws nothing.
  void BeginOverlayRendering();
  void RenderOverlayQuad(const VisTextureObject_cl* texture, float x0, float y0, float x1, float y1, float u0, float v0,
                         float u1, float v1, VColorRef color, int transparency);
  void EndOverlayRendering();
};

// The render hooks of a scene pass, in frame order; the first runs after
// the sky, before the opaque geometry. The engine's own loop runs them all
// when it draws a context itself.
inline constexpr int kSceneRenderHooks[] = {0x2, 0x8, 0x20, 0x80, 0x800, 0x8000, 0x20000, 0x80000, 0x800000};

// Callbacks the render loops trigger at fixed points of a frame (render
// hooks); the constant of the point is handed to each handler.
class VisCallback_cl {
 public:
  using Handler = std::function<void(int hook)>;
  // An id for RemoveHandler.
  int AddHandler(Handler handler);
  void RemoveHandler(int id);
  int GetHandlerCount() const { return static_cast<int>(m_Handlers.size()); }
  // "hook 0x<hook>", then every handler in the order added.
  void TriggerCallbacks(int hook);
  void Clear() { m_Handlers.clear(); }

 private:
  std::vector<std::pair<int, Handler>> m_Handlers;
  int m_iNextId = 1;
};

struct VisCallbacks_cl {
  VisCallback_cl OnRenderHook;
};

// Engine memory handed across the engine boundary (texture functions).
class VisSystem_cl {
 public:
  static void* Malloc(size_t bytes);
  static void Free(void* block);
};

namespace Vision {
extern VisRenderLoopHelper_cl RenderLoopHelper;
extern VisCallbacks_cl Callbacks;
}  // namespace Vision
