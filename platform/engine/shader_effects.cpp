/*
 * Keeps effect libraries, effects and callbacks as plain records in one process-wide state that
 * the VisShaders_cl calls share. Loading a library reads which per-primitive callback each
 * technique names, and creating an effect copies that name into it, so a library must be loaded
 * before the effects that rely on its callbacks. The callbacks themselves are registered by name
 * in four separate tables, one per kind, and looked up there. Separately from the shared state,
 * the constructor and destructor of an effect track which effects exist, whoever holds them.
 */
#include "platform/engine/shader_effects.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

#include "platform/base/case_fold.h"
#include "platform/base/path_text.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/shader_effects_testing.h"
#include "platform/engine/texture.h"
#include "platform/engine/file_stream.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vision.h"

namespace {
int g_liveEffects = 0;
// Effects alive now, so a holder of a plain pointer (an entity's
// assignment) can tell whether it still points at one.
std::unordered_set<const VisEffect_cl*>& LiveEffects() {
  static std::unordered_set<const VisEffect_cl*> live;
  return live;
}

struct ShaderState {
  // Held by pointer so that a library handed out keeps its address when the vector grows; it lives
  // until DeleteAllEffects.
  std::vector<std::unique_ptr<VisShaderFXLib_cl>> libraries;
  // Each entry stands for one reference taken in CreateEffect.
  std::vector<VisEffect_cl*> effects;
  std::string exclusionTags;
  // Technique names in lower case, or "*" for every technique; CreateEffect returns null for them.
  std::set<std::string> failing;
  // The callback tables are keyed by the exact spelling, unlike techniques, which are matched
  // without regard to case.
  std::map<std::string, VisShaderCallbackPerTick_t> perTick;
  std::map<std::string, VisShaderCallbackPerPrimitive_t> perPrimitive;
  std::map<std::string, VisShaderCallbackPerFrame_t> perFrame;
  std::map<std::string, VisShaderCallbackPerRenderScene_t> perScene;
  // Technique (lower case) -> the per-primitive callback its library names.
  std::map<std::string, std::string> primitiveCallbacks;
  ~ShaderState() {
    for (auto* e : effects) e->Release();
  }
};

// The "@primitive <callback>" lines of an effect library file, each for the
// "@technique <name>" it follows. A library that cannot be read names none
// (the renderer draws its techniques all the same); one larger than any
// library is is not read, and is named in the engine's log.
void ReadPrimitiveCallbacks(const std::string& library, std::map<std::string, std::string>& out) {
  IVFileInStream* in = Vision::File.Open(library.c_str());
  if (!in) return;
  // 1048576 bytes; the message below spells the same limit out as 1 MiB, so change both together.
  constexpr std::int64_t kLimit = 1 << 20;
  // Taken while the stream is still open, because the message that needs it is built after Close.
  const std::int64_t size = in->GetSize();
  std::string text;
  const whole_file::Result read = ReadWholeStream(*in, kLimit, text);
  in->Close();
  if (read.outcome == whole_file::Outcome::kTooLarge) {
    const std::string path = Vision::File.FindExisting(library.c_str());
    Vision::Error.Log(("Shader library \"" + (path.empty() ? library : path) + "\" is refused: it is " +
                       std::to_string(size) + " bytes, more than the 1 MiB a library may have; its techniques " +
                       "are drawn without the callbacks it names")
                          .c_str());
  }
  std::string technique;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline ends at the end of the text; "at" then lands one past it,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    // The marker must start the line, and 11 is the length of either marker with its space.
    // "@technique Glow" followed by "@primitive OnGlow" stores "glow" -> "OnGlow": the technique
    // is folded to lower case, the callback keeps its case for the exact lookup. A later line for
    // the same technique, from this library or another, replaces the earlier one.
    if (line.rfind("@technique ", 0) == 0) {
      technique = case_fold::AsciiLower(line.substr(11));
    } else if (line.rfind("@primitive ", 0) == 0 && !technique.empty()) {
      out[technique] = line.substr(11);
    }
  }
}

// Built on first use, so a callback can be registered even while other globals are still being
// initialised.
ShaderState& State() {
  static ShaderState state;
  return state;
}

// Refuses a null or empty name and a null callback; a name already present gets the new callback
// and still returns true.
template <class F>
bool Register(std::map<std::string, F>& map, const char* name, F callback) {
  if (!name || !*name || !callback) return false;
  map[name] = callback;
  return true;
}

// A null name is treated like an unknown one and gives null.
template <class F>
F Find(const std::map<std::string, F>& map, const char* name) {
  auto it = name ? map.find(name) : map.end();
  return it == map.end() ? nullptr : it->second;
}
}  // namespace

VisEffect_cl::VisEffect_cl(std::string name, std::string params, int flags)
    : m_Name(std::move(name)), m_Params(std::move(params)), m_iFlags(flags) {
  ++g_liveEffects;
  LiveEffects().insert(this);
}

VisEffect_cl::~VisEffect_cl() {
  --g_liveEffects;
  LiveEffects().erase(this);
}

// Only compares the address and never reads through it, so it may be asked about a pointer whose
// effect is already gone.
bool VisEffect_cl::IsLive(const VisEffect_cl* effect) { return effect && LiveEffects().count(effect) != 0; }

int VisEffect_cl::GetLiveCount() { return g_liveEffects; }

VisShaderFXLib_cl* VisShaders_cl::LoadShaderFXLibFile(const char* file, int flags) {
  return LoadShaderFXLibFile2(file, nullptr, flags);
}

// Returns null only for a missing name. A file that cannot be read still becomes a library, and
// loading the same name again, in any case, returns the first record without reading the file
// again.
VisShaderFXLib_cl* VisShaders_cl::LoadShaderFXLibFile2(const char* file, const char* folder, int /*flags*/) {
  if (!file || !*file) return nullptr;
  std::string name = path_text::ToSlashes(file);
  // A name starting with "/" ignores the folder. With folder "fx", "glow.lib" becomes
  // "fx/glow.lib", while "FX/glow.lib" stays as it is because the prefix is compared in lower
  // case.
  if (folder && *folder && name[0] != '/') {
    // A name that already starts with its folder is not put inside it twice.
    std::string f = path_text::ToSlashes(folder);
    if (f.back() != '/') f += '/';
    if (case_fold::AsciiLower(name).rfind(case_fold::AsciiLower(f), 0) != 0) name = f + name;
  }
  auto& libs = State().libraries;
  for (auto& lib : libs)
    if (case_fold::AsciiLower(lib->GetName()) == case_fold::AsciiLower(name)) return lib.get();
  libs.push_back(std::make_unique<VisShaderFXLib_cl>(name));
  ReadPrimitiveCallbacks(name, State().primitiveCallbacks);
  if (render_journal::Recording()) render_journal::Record("fxlib-load " + name);
  return libs.back().get();
}

int VisShaders_cl::GetLoadedLibraryCount() const { return static_cast<int>(State().libraries.size()); }

// Makes a new effect on each call, even for a name and parameters used before. Null means an empty
// name or a failure requested through shader_faults.
VisEffect_cl* VisShaders_cl::CreateEffect(const char* name, const char* params, int flags,
                                          VisShaderFXLib_cl* /*library*/) {
  if (!name || !*name) return nullptr;
  auto& state = State();
  if (state.failing.count("*") || state.failing.count(case_fold::AsciiLower(name))) return nullptr;
  auto* effect = new VisEffect_cl(name, params ? params : "", flags);
  if (auto it = state.primitiveCallbacks.find(case_fold::AsciiLower(name)); it != state.primitiveCallbacks.end())
    effect->SetPrimitiveCallback(it->second);
  // This reference belongs to the shader system and is released by DeleteAllEffects; a caller that
  // keeps the effect longer needs its own.
  effect->AddRef();
  state.effects.push_back(effect);
  if (render_journal::Recording())
    render_journal::Record(std::string("fx-create ") + name + " " + (params ? params : ""));
  return effect;
}

void VisShaders_cl::DeleteAllEffects() {
  auto& state = State();
  // The list is taken out of the state first, so anything that runs during a Release finds no
  // effects there.
  auto effects = std::move(state.effects);
  state.effects.clear();
  for (auto* e : effects) e->Release();
  state.libraries.clear();
  // Techniques lose their callback names along with the libraries, so these have to be loaded
  // again before new effects can get them.
  state.primitiveCallbacks.clear();
  render_journal::Record("fx-delete-all");
}

// Counts what the shader system holds; an effect kept by someone else past DeleteAllEffects shows
// only in GetLiveCount.
int VisShaders_cl::GetEffectCount() const { return static_cast<int>(State().effects.size()); }

void VisShaders_cl::SetShaderExclusionTagString(const char* tags) {
  State().exclusionTags = tags ? tags : "";
  if (render_journal::Recording()) render_journal::Record("fx-exclusion " + State().exclusionTags);
}

// Points into the stored string, so it must not be kept across the next
// SetShaderExclusionTagString.
const char* VisShaders_cl::GetShaderExclusionTagString() const { return State().exclusionTags.c_str(); }

VisTextureObject_cl* VisShaders_cl::LoadShaderTexture(const char* name, int, int, int, int, int) {
  return Vision::TextureManager.Load2DTexture(name);
}

// The pass is not entered in the shared state, so DeleteAllEffects leaves it alone.
VisShaderPass_cl* VisShaders_cl::CreateShaderInstance(const VSingleShader& shader, const char* params, int, int) {
  auto* pass = new VisShaderPass_cl;
  pass->m_Technique = shader.m_Technique;
  pass->m_Params = params ? params : "";
  pass->m_fAlphaTestThreshold = shader.m_fAlphaTestThreshold;
  pass->m_bHasProgram = shader.m_bHasProgram;
  // Clamped before the cast, since a negative count would turn into a huge size: -1 gives 0
  // stages, 20 gives 16.
  pass->m_Stages.resize(static_cast<size_t>(std::clamp(shader.m_iStages, 0, 16)));
  return pass;
}

bool VisShaders_cl::RegisterShaderCallbackPerTick(const char* name, VisShaderCallbackPerTick_t callback) {
  return Register(State().perTick, name, callback);
}
bool VisShaders_cl::RegisterShaderCallbackPerPrimitive(const char* name, VisShaderCallbackPerPrimitive_t callback) {
  return Register(State().perPrimitive, name, callback);
}
bool VisShaders_cl::RegisterShaderCallbackPerFrame(const char* name, VisShaderCallbackPerFrame_t callback) {
  return Register(State().perFrame, name, callback);
}
bool VisShaders_cl::RegisterShaderCallbackPerRenderScene(const char* name, VisShaderCallbackPerRenderScene_t callback) {
  return Register(State().perScene, name, callback);
}

// True only when a callback was removed. The same name under another kind stays registered.
bool VisShaders_cl::UnregisterShaderCallback(VisShaderCallbackKind kind, const char* name) {
  if (!name) return false;
  auto& s = State();
  switch (kind) {
    case VisShaderCallbackKind::PerTick: return s.perTick.erase(name) > 0;
    case VisShaderCallbackKind::PerPrimitive: return s.perPrimitive.erase(name) > 0;
    case VisShaderCallbackKind::PerFrame: return s.perFrame.erase(name) > 0;
    case VisShaderCallbackKind::PerRenderScene: return s.perScene.erase(name) > 0;
  }
  return false;
}

int VisShaders_cl::GetShaderCallbackCount(VisShaderCallbackKind kind) const {
  auto& s = State();
  switch (kind) {
    case VisShaderCallbackKind::PerTick: return static_cast<int>(s.perTick.size());
    case VisShaderCallbackKind::PerPrimitive: return static_cast<int>(s.perPrimitive.size());
    case VisShaderCallbackKind::PerFrame: return static_cast<int>(s.perFrame.size());
    case VisShaderCallbackKind::PerRenderScene: return static_cast<int>(s.perScene.size());
  }
  return 0;
}

VisShaderCallbackPerTick_t VisShaders_cl::FindShaderCallbackPerTick(const char* name) const {
  return Find(State().perTick, name);
}
VisShaderCallbackPerPrimitive_t VisShaders_cl::FindShaderCallbackPerPrimitive(const char* name) const {
  return Find(State().perPrimitive, name);
}
VisShaderCallbackPerFrame_t VisShaders_cl::FindShaderCallbackPerFrame(const char* name) const {
  return Find(State().perFrame, name);
}
VisShaderCallbackPerRenderScene_t VisShaders_cl::FindShaderCallbackPerRenderScene(const char* name) const {
  return Find(State().perScene, name);
}

namespace shader_faults {
// Affects only later CreateEffect calls; effects that already exist are untouched.
void FailEffect(const char* name) {
  if (name) State().failing.insert(std::string(name) == "*" ? "*" : case_fold::AsciiLower(name));
}
void ClearEffectFailures() { State().failing.clear(); }
// DeleteAllEffects covers effects, libraries and technique callbacks, and leaves its
// "fx-delete-all" entry; the remaining fields are cleared here, so a field added to ShaderState
// needs a line in one of the two.
void ResetShaders() {
  Vision::Shaders.DeleteAllEffects();
  auto& s = State();
  s.exclusionTags.clear();
  s.failing.clear();
  s.perTick.clear();
  s.perPrimitive.clear();
  s.perFrame.clear();
  s.perScene.clear();
}
}  // namespace shader_faults
