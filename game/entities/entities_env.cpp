#include "game/entities/entities_env.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "platform/win32/diagnostics.h"

namespace EntitiesEnv {
namespace {
PathFn g_InstallPath = nullptr;
ExistsFn g_Exists = nullptr;
PlayerPosFn g_PlayerPos = nullptr;
ScoreFn g_Score = nullptr;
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
cTileGridInterface* TileGrid() { return g_TileGrid ? g_TileGrid() : nullptr; }

void SetLightEffectFn(LightEffectFn fn) { g_LightEffect = fn; }
VisEffect_cl* LightEffect(bool withoutAlpha, bool objectVariant) {
  return g_LightEffect ? g_LightEffect(withoutAlpha, objectVariant) : nullptr;
}

void SetInstallPathFn(PathFn fn) { g_InstallPath = fn; }
std::string InstallPath(const char* relative) {
  if (!relative) relative = "";
  return g_InstallPath ? g_InstallPath(relative) : std::string(relative);
}

void SetFileExistsFn(ExistsFn fn) { g_Exists = fn; }
bool FileExists(const char* path) {
  if (!path) return false;
  if (g_Exists) return g_Exists(path);
  struct stat st {};
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

void SetPlayerPositionFn(PlayerPosFn fn) { g_PlayerPos = fn; }
bool PlayerPosition(VisVector_cl& out) { return g_PlayerPos ? g_PlayerPos(out) : false; }

void SetAddScoreFn(ScoreFn fn) { g_Score = fn; }
void AddScore(int points) {
  if (g_Score) g_Score(points);
}

void SetSubmissionIndexFn(IndexFn fn) { g_Submission = fn; }
int SubmissionIndex() { return g_Submission ? g_Submission() : 0; }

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
cEntityScript* CreateScript(VisBaseEntity_cl* entity) { return g_ScriptFactory ? g_ScriptFactory(entity) : nullptr; }

void SetRadioRequestFn(RadioFn fn) { g_Radio = fn; }
void RequestRadio(int radioSlot, float delay, int priority) {
  if (g_Radio) g_Radio(radioSlot, delay, priority);
}

void SetMarkerFns(MarkerFreeFn isFree, MarkerShowFn show) {
  g_MarkerFree = isFree;
  g_MarkerShow = show;
}
bool MarkerFree() { return g_MarkerFree && g_MarkerShow && g_MarkerFree(); }
void ShowMarker(float x, float y, float width, float height) {
  if (g_MarkerShow) g_MarkerShow(x, y, width, height);
}

void SetBurstFns(ExplosionBurstFn explosion, FireBurstFn fire) {
  g_ExplosionBurst = explosion;
  g_FireBurst = fire;
}
void ExplosionBurst(const VisVector_cl& at, float speed, int count, bool mark) {
  if (g_ExplosionBurst) g_ExplosionBurst(at, speed, count, mark);
}
void FireBurst(const VisVector_cl& at, float speed, int count) {
  if (g_FireBurst) g_FireBurst(at, speed, count);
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
  g_Submission = nullptr;
  g_LightEffect = nullptr;
  g_TileGrid = nullptr;
  g_DebugLog.clear();
  g_PendingLine.clear();
  g_DiagnosticLines = 0;
}

}  // namespace EntitiesEnv
