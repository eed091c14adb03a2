#include "game/entities/entities_env.h"

#include <sys/stat.h>

#include <cstdio>

#include "game/app/app_globals.h"

namespace EntitiesEnv {
namespace {
PathFn g_InstallPath = nullptr;
ExistsFn g_Exists = nullptr;
PlayerPosFn g_PlayerPos = nullptr;
ScoreFn g_Score = nullptr;
IndexFn g_Submission = nullptr;
std::vector<std::string> g_DebugLog;
EntityScriptFactory g_ScriptFactory = nullptr;
LightEffectFn g_LightEffect = nullptr;
}  // namespace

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
  g_DebugLog.emplace_back(text);
  if (g_App.m_bDebugMode) std::fputs(text, stderr);
}
const std::vector<std::string>& DebugOutputLog() { return g_DebugLog; }
void ClearDebugOutputLog() { g_DebugLog.clear(); }

void SetScriptFactory(EntityScriptFactory fn) { g_ScriptFactory = fn; }
cEntityScript* CreateScript(VisBaseEntity_cl* entity) { return g_ScriptFactory ? g_ScriptFactory(entity) : nullptr; }

void ResetForTesting() {
  g_ScriptFactory = nullptr;
  g_InstallPath = nullptr;
  g_Exists = nullptr;
  g_PlayerPos = nullptr;
  g_Score = nullptr;
  g_Submission = nullptr;
  g_LightEffect = nullptr;
  g_DebugLog.clear();
}

}  // namespace EntitiesEnv
