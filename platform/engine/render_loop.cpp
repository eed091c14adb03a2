/*
 * Turns drawing calls into two kinds of output: journal lines while recording is on, and, for some
 * calls, steps queued for the renderer. A queued step goes through render_steps::Add, which stamps
 * it with the current render context, and waits in call order until render_steps::Clear. Passes
 * such as the sky or the particles leave a journal line and no step. The code also runs the render
 * hooks, keeps the field of view, polygon offset and directional light, and creates textures as
 * render targets or from functions registered by name.
 */
#include "platform/engine/render_loop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/base/case_fold.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/render_loop_testing.h"
#include "platform/engine/render_steps.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"

namespace Vision {
VisRenderLoopHelper_cl RenderLoopHelper;
VisCallbacks_cl Callbacks;
}  // namespace Vision

namespace {
// The longest side a created texture may have. At 16384 x 16384 with four bytes a pixel the buffer
// is already 1 GiB.
constexpr int kMaxSide = 16384;
// While set, CreatePBuffer returns null for any size, which lets a test walk the failure path of
// its callers.
bool g_failPBuffers = false;

struct TextureFunction {
  VisTextureModifierFunction_t function = nullptr;
  void* userData = nullptr;
};
// The map is built on first use, so a registration made during static initialisation of another
// file finds it ready. Keys are lower-cased names; both the register and the find function must
// fold them alike.
std::map<std::string, TextureFunction>& TextureFunctions() {
  static std::map<std::string, TextureFunction> functions;
  return functions;
}

// The cast makes a negative value print as its bit pattern: -1 gives 0xffffffff, ten characters,
// which fits the buffer.
std::string Hex(int value) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "0x%x", static_cast<unsigned>(value));
  return buf;
}

// %g keeps six significant digits and drops trailing zeros, so 1.0 becomes "1" and 0.5 stays
// "0.5". Values that differ only beyond the sixth digit look equal in the journal.
std::string Num(float v) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(v));
  return buf;
}

// The pointer leads into the pass's own string, so it holds only while the pass lives and its
// technique is unchanged. "-" stands for no pass.
const char* Technique(const VisShaderPass_cl* pass) { return pass ? pass->m_Technique.c_str() : "-"; }
}  // namespace

// ---- the engine loop's passes

void VisionRenderLoop_cl::DrawFakeShadows() { render_journal::Record("draw-fake-shadows"); }
void VisionRenderLoop_cl::DrawEntitiesShaders(int pass) {
  // Record drops the entry itself when recording is off; testing first saves building the string
  // on every call of a normal run.
  if (render_journal::Recording()) render_journal::Record("draw-entities-shaders " + std::to_string(pass));
}
// Unlike the other passes of this class, this one also queues a step, so the renderer learns where
// in the frame the base pass belongs.
void VisionRenderLoop_cl::DrawEntitiesBasePass() {
  render_journal::Record("draw-entities-base");
  VisRenderStep_t step;
  step.kind = VisRenderStep_t::EntitiesBasePass;
  render_steps::Add(std::move(step));
}
void VisionRenderLoop_cl::DrawStaticShadows() { render_journal::Record("draw-static-shadows"); }
void VisionRenderLoop_cl::DrawCollapsedLightOnWorldGeometry() { render_journal::Record("draw-collapsed-light-world"); }
void VisionRenderLoop_cl::DrawCollapsedLightOnLightmappedEntities() {
  render_journal::Record("draw-collapsed-light-entities");
}
void VisionRenderLoop_cl::DrawUncollapsedDynamicLight() { render_journal::Record("draw-dynamic-light"); }
void VisionRenderLoop_cl::DrawForegroundEntities() { render_journal::Record("draw-foreground-entities"); }

// ---- collections

VisScreenMaskCollection_cl::VisScreenMaskCollection_cl(int capacity, int) {
  // The capacity is only a hint to reserve space. Zero and negative values are skipped, because a
  // negative one cast to size_t would become a huge request.
  if (capacity > 0) m_Masks.reserve(static_cast<size_t>(capacity));
}

VisEntityCollection_cl::VisEntityCollection_cl(int capacity, int) {
  if (capacity > 0) m_Entities.reserve(static_cast<size_t>(capacity));
}

// ---- steps kept for the renderer

namespace render_steps {
namespace {
std::vector<VisRenderStep_t>& Steps() {
  static std::vector<VisRenderStep_t> steps;
  return steps;
}
bool g_sceneFrozen = false;
}  // namespace
void Add(VisRenderStep_t step) {
  // Once the queue is full the newest steps are dropped and the earliest kept. The caller gets no
  // sign of it.
  if (Steps().size() >= kMaxSteps) return;
  // The context is taken when the step is queued and overwrites any the caller set, so switching
  // contexts later does not move steps already waiting.
  step.context = VisRenderContext_cl::GetCurrentContext();
  Steps().push_back(std::move(step));
}
const std::vector<VisRenderStep_t>& Pending() { return Steps(); }
// Clearing also lifts the freeze, so a frozen scene lasts until the next Clear at the latest. Add
// does not look at the flag; code that must respect it has to ask SceneFrozen.
void Clear() {
  Steps().clear();
  g_sceneFrozen = false;
}
void FreezeScene() { g_sceneFrozen = true; }
bool SceneFrozen() { return g_sceneFrozen; }
}  // namespace render_steps

// ---- helper passes

void VisRenderLoopHelper_cl::ClearScreen(int mode) {
  if (render_journal::Recording()) render_journal::Record("clear " + std::to_string(mode));
  VisRenderStep_t step;
  step.kind = VisRenderStep_t::Clear;
  step.mode = mode;
  render_steps::Add(std::move(step));
}

void VisRenderLoopHelper_cl::RenderSky(bool withVisiblePrimitives) {
  if (render_journal::Recording()) render_journal::Record(withVisiblePrimitives ? "sky primitives" : "sky none");
}

VisMeshBufferObjectCollection_cl VisRenderLoopHelper_cl::GetVisibleMeshBufferObjects() {
  auto objects = VisMeshBufferObject_cl::GetVisible();
  if (render_journal::Recording()) render_journal::Record("mbo-fetch " + std::to_string(objects.size()));
  return objects;
}

// Objects of several orders may be passed together, and null entries are skipped. With orders 1, 2
// and 2 and hook 2 the journal line ends in 2. The count goes to the journal only.
void VisRenderLoopHelper_cl::RenderMeshBufferObjects(const VisMeshBufferObjectCollection_cl& objects, int hook) {
  int drawn = 0;
  for (auto* o : objects)
    if (o && o->GetOrder() == hook) ++drawn;
  if (render_journal::Recording()) render_journal::Record("meshes " + Hex(hook) + " " + std::to_string(drawn));
}

void VisRenderLoopHelper_cl::RenderPrimitives(VisPrimitiveGroup group, VisPrimitiveStage stage, int argument) {
  const char* g = group == VisPrimitiveGroup::Opaque           ? "opaque"
                  : group == VisPrimitiveGroup::TranslucentLit ? "lit"
                                                               : "unlit";
  // Any stage other than the two named here is written as "base", just as any group other than the
  // first two is written as "unlit".
  const char* s = stage == VisPrimitiveStage::SurfaceShaders     ? "surface"
                  : stage == VisPrimitiveStage::PrimitiveShaders ? "primitive"
                                                                 : "base";
  if (render_journal::Recording())
    render_journal::Record(std::string("prims ") + g + " " + s + " " + std::to_string(argument));
}

void VisRenderLoopHelper_cl::RenderPrimitivesWithShader(const VisShaderPass_cl* pass) {
  if (render_journal::Recording()) render_journal::Record(std::string("prims-with-shader ") + Technique(pass));
  VisRenderStep_t step;
  step.kind = VisRenderStep_t::PrimitivesWithShader;
  // Without a pass the step is still queued, with "-" as its technique, so a reader of the steps
  // must expect that value.
  step.technique = Technique(pass);
  render_steps::Add(std::move(step));
}

void VisRenderLoopHelper_cl::RenderEntityWithShaders(VisBaseEntity_cl* entity, int flags,
                                                     const VisShaderPass_cl* pass) {
  if (!entity) return;
  if (render_journal::Recording())
    render_journal::Record("entity-with-shader " + std::to_string(entity->GetNumber()) + " " + std::to_string(flags) +
                           " " + Technique(pass));
  VisRenderStep_t step;
  step.kind = VisRenderStep_t::EntityWithShader;
  step.entity = entity->GetNumber();
  step.technique = Technique(pass);
  // Without a pass the step keeps the threshold it was constructed with.
  if (pass) step.alphaThreshold = pass->m_fAlphaTestThreshold;
  render_steps::Add(std::move(step));
}

// The caller's collection is emptied first, so results of several calls do not add up. An entity
// is taken only if looking up its number gives the same pointer, which leaves out one that is no
// longer registered or whose number now belongs to another.
void VisRenderLoopHelper_cl::GetVisibleEntities(VisEntityCollection_cl& out) const {
  out.Clear();
  for (auto* e : Vision::Game.GetEntities())
    if (e && e->WasVisibleLastFrame() && Vision::Game.GetEntityByNumber(e->GetNumber()) == e) out.AppendEntry(e);
}

void VisRenderLoopHelper_cl::PerformHardwareOcclusionQuery() { render_journal::Record("occlusion-query"); }
void VisRenderLoopHelper_cl::RenderModifiableLights() { render_journal::Record("modifiable-lights"); }
void VisRenderLoopHelper_cl::RenderWallMarks() { render_journal::Record("wall-marks"); }
void VisRenderLoopHelper_cl::RenderParticleSystems() { render_journal::Record("particles"); }
void VisRenderLoopHelper_cl::RenderPortals() { render_journal::Record("portals"); }
void VisRenderLoopHelper_cl::RenderCoronas() { render_journal::Record("coronas"); }
void VisRenderLoopHelper_cl::RenderLensFlares() { render_journal::Record("lens-flares"); }
void VisRenderLoopHelper_cl::RenderVolumetricGlares() { render_journal::Record("volumetric-glares"); }
void VisRenderLoopHelper_cl::RenderProfilingInfo() { render_journal::Record("profiling"); }

void VisRenderLoopHelper_cl::RenderScreenMasks(const VisScreenMaskCollection_cl& masks) {
  if (render_journal::Recording()) {
    std::string entry = "masks " + std::to_string(masks.GetNumEntries());
    for (int i = 0; i < masks.GetNumEntries(); ++i) {
      const std::string& t = masks.GetEntry(i)->GetEffectTechnique();
      entry += " " + (t.empty() ? std::string("-") : t);
    }
    render_journal::Record(entry);
  }
  VisRenderStep_t step;
  step.kind = VisRenderStep_t::Masks;
  // Position, size, texture range and transparency are read now, so a mask moved or faded after
  // this call still appears in this step as it was. The masks keep the order of the collection,
  // and an empty collection queues a step with no masks.
  for (int i = 0; i < masks.GetNumEntries(); ++i) {
    const VisScreenMask_cl* m = masks.GetEntry(i);
    VisMaskStep_t s;
    s.texture = m->GetTextureObject();
    m->GetPos(s.x, s.y);
    m->GetTargetSize(s.width, s.height);
    m->GetTextureRange(s.u1, s.v1, s.u2, s.v2);
    s.transparency = m->GetTransparency();
    s.filtering = m->GetFiltering();
    s.technique = m->GetEffectTechnique();
    s.params = m->GetEffectParams();
    step.masks.push_back(std::move(s));
  }
  render_steps::Add(std::move(step));
}

// This form, without a collection, only counts the masks that report themselves drawn and queues
// no step, so with recording off it has nothing to do.
void VisRenderLoopHelper_cl::RenderScreenMasks() {
  if (!render_journal::Recording()) return;
  int drawn = 0;
  for (auto* m : VisScreenMask_cl::GetAll())
    if (m->IsDrawn()) ++drawn;
  render_journal::Record("masks-all " + std::to_string(drawn));
}

void VisRenderLoopHelper_cl::BeginOverlayRendering() { render_journal::Record("overlay-begin"); }

// Corners become a position and a size, and texture coordinates given as fractions become texels.
// With x0 = 10 and x1 = 30 the width is 20; u0 = 0.25 on a texture 256 wide gives 64. Note the
// shift in names: u0 fills quad.u1 and u1 fills quad.u2. Swapped corners give a negative size,
// which is passed on as it is.
void VisRenderLoopHelper_cl::RenderOverlayQuad(const VisTextureObject_cl* texture, float x0, float y0, float x1,
                                               float y1, float u0, float v0, float u1, float v1, VColorRef color,
                                               int transparency) {
  if (!texture) return;
  if (render_journal::Recording())
    render_journal::Record("overlay-quad " + Num(x0) + " " + Num(y0) + " " + Num(x1) + " " + Num(y1) + " " +
                           std::to_string(transparency));
  VisMaskStep_t quad;
  quad.texture = texture;
  quad.x = x0;
  quad.y = y0;
  quad.width = x1 - x0;
  quad.height = y1 - y0;
  const float w = static_cast<float>(texture->GetTextureWidth()), h = static_cast<float>(texture->GetTextureHeight());
  quad.u1 = u0 * w;
  quad.v1 = v0 * h;
  quad.u2 = u1 * w;
  quad.v2 = v1 * h;
  quad.transparency = transparency;
  quad.color = color;
  VisRenderStep_t step;
  step.kind = VisRenderStep_t::OverlayQuad;
  // An overlay quad travels in the same record as a screen mask, one quad to a step, so calls keep
  // their drawing order.
  step.masks.push_back(std::move(quad));
  render_steps::Add(std::move(step));
}

void VisRenderLoopHelper_cl::EndOverlayRendering() { render_journal::Record("overlay-end"); }

// ---- render hooks

int VisCallback_cl::AddHandler(Handler handler) {
  if (!handler) return 0;
  m_Handlers.emplace_back(m_iNextId, std::move(handler));
  return m_iNextId++;
}

void VisCallback_cl::RemoveHandler(int id) {
  std::erase_if(m_Handlers, [id](const auto& h) { return h.first == id; });
}

void VisCallback_cl::TriggerCallbacks(int hook) {
  if (render_journal::Recording()) render_journal::Record("hook " + Hex(hook));
  // A handler may add or remove handlers; the ones there at the start run.
  auto handlers = m_Handlers;
  // A handler removed by an earlier one in this round is still called once more, so whatever it
  // refers to must outlive the round. One added now waits for the next trigger.
  for (auto& h : handlers) h.second(hook);
}

// ---- memory

void* VisSystem_cl::Malloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }
// Pairs with Malloc above. Buffers made by texture functions end here, so those functions must
// allocate with Malloc and not with new. Null is allowed.
void VisSystem_cl::Free(void* block) { std::free(block); }

// ---- renderer passes

void VisRenderer_cl::GetFinalFOV(float& fovX, float& fovY) const {
  fovX = m_fFovX;
  fovY = m_fFovY;
  if (fovY > 0.0f) return;
  const int w = Vision::Video.GetScreenWidth(), h = Vision::Video.GetScreenHeight();
  // Without a valid screen size a 4:3 picture is assumed, which also avoids dividing by zero.
  const double aspect = (w > 0 && h > 0) ? static_cast<double>(h) / w : 0.75;
  // Half the angle in radians: degrees x pi / 180, divided by 2. The last line of the function
  // undoes both steps with 360 / pi.
  const double half = static_cast<double>(fovX) * M_PI / 360.0;
  fovY = static_cast<float>(std::atan(std::tan(half) * aspect) * 360.0 / M_PI);
}

void VisRenderer_cl::SetPolygonZOffset(float factor, float units) {
  m_fPolygonOffset[0] = factor;
  m_fPolygonOffset[1] = units;
  if (render_journal::Recording()) render_journal::Record("polygon-offset " + Num(factor) + " " + Num(units));
}

void VisRenderer_cl::SetDirectionalLight(const float direction[3], const float colour[3], float ambient) {
  // Setting the light already in force is ignored, so a caller may do it every frame and the
  // journal shows only changes. The comparison is exact, so the smallest difference counts. After
  // ClearDirectionalLight the same values count as a change again.
  bool same = m_bDirectionalLight && m_fLightAmbient == ambient;
  for (int i = 0; i < 3; ++i) same = same && m_fLightDirection[i] == direction[i] && m_fLightColor[i] == colour[i];
  if (same) return;
  m_bDirectionalLight = true;
  for (int i = 0; i < 3; ++i) {
    m_fLightDirection[i] = direction[i];
    m_fLightColor[i] = colour[i];
  }
  m_fLightAmbient = ambient;
  if (render_journal::Recording())
    render_journal::Record("light-directional " + Num(direction[0]) + " " + Num(direction[1]) + " " +
                           Num(direction[2]) + " color=" + Num(colour[0]) + " " + Num(colour[1]) + " " +
                           Num(colour[2]) + " ambient=" + Num(ambient));
}

void VisRenderer_cl::ClearDirectionalLight() {
  if (!m_bDirectionalLight) return;
  // Only the flag goes; direction and colours stay stored, so they mean nothing unless the flag is
  // set.
  m_bDirectionalLight = false;
  render_journal::Record("light-off");
}

// No pixels move here: the copy is queued with the corner x, y and the full size of the target, so
// it falls between the steps queued before and after it. True means the request had a target, not
// that the texture is already filled.
bool VisRenderer_cl::CopyToTexture(const VisTextureUpload_t& target, int x, int y, int) {
  if (!target.m_pTexture) return false;
  if (render_journal::Recording())
    render_journal::Record(std::string("copy-to-texture ") + target.m_pTexture->GetFilename() + " " +
                           std::to_string(x) + " " + std::to_string(y));
  VisRenderStep_t step;
  step.kind = VisRenderStep_t::CopyToTexture;
  step.texture = target.m_pTexture;
  step.x = x;
  step.y = y;
  step.width = target.m_pTexture->GetTextureWidth();
  step.height = target.m_pTexture->GetTextureHeight();
  render_steps::Add(std::move(step));
  return true;
}

void VisGame_cl::RenderLines() { render_journal::Record("lines"); }

// ---- render targets and texture functions

VisTextureObject_cl* VisTextureManager_cl::CreatePBuffer(const char* name, const VisPBufferConfig_t& config, int) {
  const int w = config.GetWidth(), h = config.GetHeight();
  // All checks come before the journal line, so a refused buffer leaves no trace there.
  if (g_failPBuffers || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
  if (render_journal::Recording())
    render_journal::Record(std::string("tex-pbuffer ") + (name ? name : "") + " " + std::to_string(w) + " " +
                           std::to_string(h));
  // The buffer starts as zeros, that is transparent black. Casting the width first makes the whole
  // product size_t, so it cannot overflow int.
  return new VisTextureObject_cl(name ? name : "", w, h, std::vector<std::uint8_t>(static_cast<size_t>(w) * h * 4, 0));
}

VisTextureObject_cl* VisTextureManager_cl::CreateTextureFromFunction(const char* name, const char* function, int width,
                                                                     int height, int bitsPerPixel) {
  void* userData = nullptr;
  // A null or unknown function name gives no function, so past the check below 'function' is a
  // real string and can go into the journal.
  auto fn = Vision::Shaders.FindTextureModifierFunction(function, &userData);
  if (!fn || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      (bitsPerPixel != 24 && bitsPerPixel != 32))
    return nullptr;
  if (render_journal::Recording())
    render_journal::Record(std::string("tex-function ") + function + " " + (name ? name : "") + " " +
                           std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(bitsPerPixel));
  int format = 0;
  auto* buffer = static_cast<std::uint8_t*>(fn(bitsPerPixel, width, height, format, userData));
  if (!buffer) return nullptr;
  const int bpp = bitsPerPixel / 8;
  // The declared format must describe the bytes handed over; anything else
  // would be read with the wrong stride.
  const int expected = bpp == 4 ? V_TEXFORMAT_RGBA8 : V_TEXFORMAT_RGB8;
  if (format != expected) {
    // The buffer belongs to the engine once the function returns it, so it must be freed on this
    // path too.
    VisSystem_cl::Free(buffer);
    return nullptr;
  }
  std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  // Textures are kept with four bytes a pixel, so 24-bit input is widened and made opaque. For
  // pixel 2 of such a buffer, bytes 6 to 8 go to 8 to 10, and byte 11 becomes 255.
  for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i) {
    rgba[i * 4 + 0] = buffer[i * bpp + 0];
    rgba[i * 4 + 1] = buffer[i * bpp + 1];
    rgba[i * 4 + 2] = buffer[i * bpp + 2];
    rgba[i * 4 + 3] = bpp == 4 ? buffer[i * bpp + 3] : 255;
  }
  VisSystem_cl::Free(buffer);
  return new VisTextureObject_cl(name ? name : "", width, height, std::move(rgba));
}

int VisShaders_cl::AssignFXToScreenMask(const char* technique, const char* params, VisScreenMask_cl* mask,
                                        VisShaderFXLib_cl*) {
  if (!mask || !technique || !*technique) return 0;
  // The effect is stored on the mask, where the RenderScreenMasks that takes a collection picks it
  // up later; nothing is queued here.
  mask->SetEffect(technique, params);
  if (render_journal::Recording())
    render_journal::Record(std::string("fx-mask ") + technique + " " + (params ? params : ""));
  return 1;
}

bool VisShaders_cl::RegisterTextureModifierFunction(const char* name, VisTextureModifierFunction_t function,
                                                    void* userData) {
  if (!name || !*name || !function) return false;
  // "Noise" and "noise" share one entry, and a second registration replaces function and user data
  // together. The user data is kept as a bare pointer, so it must stay valid as long as the entry
  // can be used.
  TextureFunctions()[case_fold::AsciiLower(name)] = {function, userData};
  return true;
}

VisTextureModifierFunction_t VisShaders_cl::FindTextureModifierFunction(const char* name, void** userData) const {
  if (!name) return nullptr;
  auto& map = TextureFunctions();
  auto it = map.find(case_fold::AsciiLower(name));
  if (it == map.end()) return nullptr;
  // Written only when the name is found; otherwise the caller's variable keeps its value, so it
  // should be initialised beforehand.
  if (userData) *userData = it->second.userData;
  return it->second.function;
}

namespace render_faults {
void FailPBuffers(bool fail) { g_failPBuffers = fail; }
// Besides the fault switch this drops all render hook handlers and texture functions, whoever
// registered them, so code that needs them must register again.
void Reset() {
  g_failPBuffers = false;
  Vision::Callbacks.OnRenderHook.Clear();
  TextureFunctions().clear();
}
}  // namespace render_faults
