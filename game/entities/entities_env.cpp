#include "game/entities/entities_env.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/win32/diagnostics.h"
#include "game/app/app_globals.h"
#include "game/app/hook_defaults.h"

namespace EntitiesEnv {
namespace {
constexpr const char* kArea = "EntitiesEnv";
// The fallback of a hook start-up did not connect: counted, said once.
void Unconnected(const char* name) { HookDefaults::Called(kArea, name); }
PathFn g_InstallPath = nullptr;
ExistsFn g_Exists = nullptr;
PlayerPosFn g_PlayerPos = nullptr;
ScoreFn g_Score = nullptr;
TargetDestroyedFn g_TargetDestroyed = nullptr;
IndexFn g_Submission = nullptr;
std::vector<std::string> g_DebugLog;
std::string g_PendingLine;
int g_DiagnosticLines = 0;
EntityScriptFactory g_ScriptFactory = nullptr;
RadioFn g_Radio = nullptr;
MarkerFreeFn g_MarkerFree = nullptr;
MarkerShowFn g_MarkerShow = nullptr;
ExplosionBurstFn g_ExplosionBurst = nullptr;
FireBurstFn g_FireBurst = nullptr;
LightEffectFn g_LightEffect = nullptr;
TileGridFn g_TileGrid = nullptr;
}  // namespace

void SetTileGridFn(TileGridFn fn) { g_TileGrid = fn; }
cTileGridInterface* TileGrid() {
  if (g_TileGrid) return g_TileGrid();
  Unconnected("TileGrid");
  return nullptr;
}

void SetLightEffectFn(LightEffectFn fn) { g_LightEffect = fn; }
VisEffect_cl* LightEffect(bool withoutAlpha, bool objectVariant) {
  if (g_LightEffect) return g_LightEffect(withoutAlpha, objectVariant);
  Unconnected("LightEffect");
  return nullptr;
}

void SetInstallPathFn(PathFn fn) { g_InstallPath = fn; }
std::string InstallPath(const char* relative) {
  if (!relative) relative = "";
  if (g_InstallPath) return g_InstallPath(relative);
  Unconnected("InstallPath");
  return relative;
}

void SetFileExistsFn(ExistsFn fn) { g_Exists = fn; }
bool FileExists(const char* path) {
  if (!path) return false;
  if (g_Exists) return g_Exists(path);
  Unconnected("FileExists");
  struct stat st {};
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void SetPlayerPositionFn(PlayerPosFn fn) { g_PlayerPos = fn; }
bool PlayerPosition(VisVector_cl& out) {
  if (g_PlayerPos) return g_PlayerPos(out);
  Unconnected("PlayerPosition");
  return false;
}

void SetAddScoreFn(ScoreFn fn) { g_Score = fn; }
void AddScore(int points) {
  if (g_Score)
    g_Score(points);
  else
    Unconnected("AddScore");
}

void SetTargetDestroyedFn(TargetDestroyedFn fn) { g_TargetDestroyed = fn; }
void TargetDestroyed(const char* className) {
  if (g_TargetDestroyed)
    g_TargetDestroyed(className);
  else
    Unconnected("TargetDestroyed");
}

void SetSubmissionIndexFn(IndexFn fn) { g_Submission = fn; }
int SubmissionIndex() {
  if (g_Submission) return g_Submission();
  Unconnected("SubmissionIndex");
  return 0;
}

void DebugOutput(const char* text) {
  if (!text) return;
  // The pieces of a report are kept as given (tests read them back), the
  // latest ones only, so a script asking every frame cannot grow the log.
  if (g_DebugLog.size() >= kMaxDebugOutputPieces)
    g_DebugLog.erase(g_DebugLog.begin(), g_DebugLog.begin() + kMaxDebugOutputPieces / 2);
  g_DebugLog.emplace_back(text);
  // Whole lines go to the diagnostics sink, at most kMaxDiagnosticLines of
  // them in a run.
  g_PendingLine += text;
  size_t end;
  while ((end = g_PendingLine.find('\n')) != std::string::npos) {
    const std::string line = g_PendingLine.substr(0, end);
    g_PendingLine.erase(0, end + 1);
    if (g_DiagnosticLines < kMaxDiagnosticLines) diagnostics::Debugger(line);
    if (++g_DiagnosticLines == kMaxDiagnosticLines) diagnostics::Debugger("*** Further entity reports are not shown");
  }
  if (g_PendingLine.size() > 4096) g_PendingLine.clear();
}
const std::vector<std::string>& DebugOutputLog() { return g_DebugLog; }
void ClearDebugOutputLog() { g_DebugLog.clear(); }

void SetScriptFactory(EntityScriptFactory fn) { g_ScriptFactory = fn; }
cEntityScript* CreateScript(VisBaseEntity_cl* entity) {
  if (g_ScriptFactory) return g_ScriptFactory(entity);
  Unconnected("ScriptFactory");
  return nullptr;
}

void SetRadioRequestFn(RadioFn fn) { g_Radio = fn; }
void RequestRadio(int radioSlot, float delay, int priority) {
  if (g_Radio)
    g_Radio(radioSlot, delay, priority);
  else
    Unconnected("RadioRequest");
}

void SetMarkerFns(MarkerFreeFn isFree, MarkerShowFn show) {
  g_MarkerFree = isFree;
  g_MarkerShow = show;
}
bool MarkerFree() {
  if (g_MarkerFree && g_MarkerShow) return g_MarkerFree();
  Unconnected("MarkerFree");
  return false;
}
void ShowMarker(float x, float y, float width, float height) {
  if (g_MarkerShow)
    g_MarkerShow(x, y, width, height);
  else
    Unconnected("ShowMarker");
}

void SetBurstFns(ExplosionBurstFn explosion, FireBurstFn fire) {
  g_ExplosionBurst = explosion;
  g_FireBurst = fire;
}
void ExplosionBurst(const VisVector_cl& at, float speed, int count, bool mark) {
  if (g_ExplosionBurst)
    g_ExplosionBurst(at, speed, count, mark);
  else
    Unconnected("ExplosionBurst");
}
void FireBurst(const VisVector_cl& at, float speed, int count) {
  if (g_FireBurst)
    g_FireBurst(at, speed, count);
  else
    Unconnected("FireBurst");
}

std::vector<std::string> UnconnectedHooks() {
  std::vector<std::string> names;
  const struct {
    const char* name;
    bool connected;
  } hooks[] = {{"InstallPath", g_InstallPath != nullptr},
               {"FileExists", g_Exists != nullptr},
               {"PlayerPosition", g_PlayerPos != nullptr},
               {"AddScore", g_Score != nullptr},
               {"SubmissionIndex", g_Submission != nullptr},
               {"LightEffect", g_LightEffect != nullptr},
               {"ScriptFactory", g_ScriptFactory != nullptr},
               {"RadioRequest", g_Radio != nullptr},
               {"MarkerFree", g_MarkerFree != nullptr},
               {"ShowMarker", g_MarkerShow != nullptr},
               {"ExplosionBurst", g_ExplosionBurst != nullptr},
               {"FireBurst", g_FireBurst != nullptr},
               {"TileGrid", g_TileGrid != nullptr},
               {"TargetDestroyed", g_TargetDestroyed != nullptr}};
  for (const auto& h : hooks)
    if (!h.connected) names.emplace_back(h.name);
  return names;
}

void ResetForTesting() {
  g_Radio = nullptr;
  g_MarkerFree = nullptr;
  g_MarkerShow = nullptr;
  g_ExplosionBurst = nullptr;
  g_FireBurst = nullptr;
  g_ScriptFactory = nullptr;
  g_InstallPath = nullptr;
  g_Exists = nullptr;
  g_PlayerPos = nullptr;
  g_Score = nullptr;
  g_TargetDestroyed = nullptr;
  g_Submission = nullptr;
  g_LightEffect = nullptr;
  g_TileGrid = nullptr;
  g_DebugLog.clear();
  g_PendingLine.clear();
  g_DiagnosticLines = 0;
}

}  // namespace EntitiesEnv
